/*
 * Maps the main window's tabs to their tab-bar titles and back, and picks the first tab from the
 * launch setting. Enumerator names and titles do not match: Analysis shows as "Correction" and
 * AudioInfo as "Analysis".
 */
#include "AppTab.h"

namespace caddora::app {

QString rawValue(AppTab tab)
{
    switch (tab) {
    case AppTab::Analysis:
        return QStringLiteral("Correction");
    case AppTab::Cinema:
        return QStringLiteral("Cinema");
    case AppTab::Convert:
        return QStringLiteral("Convert");
    case AppTab::Export:
        return QStringLiteral("Export");
    case AppTab::AudioInfo:
        return QStringLiteral("Analysis");
    }
    // Reached only for a value outside the five enumerators.
    Q_UNREACHABLE();
}

std::optional<AppTab> appTabFromRawValue(const QString &text)
{
    // Compares the text against each tab's title, so "Analysis" yields AudioInfo and "Correction"
    // yields Analysis.
    for (AppTab tab : allAppTabs) {
        if (rawValue(tab) == text)
            return tab;
    }
    return std::nullopt;
}

AppTab firstTab(const std::optional<QString> &setting)
{
    // Lower-cased but not trimmed: "convert " is not a tab name.
    const QString value = setting.value_or(QString()).toLower();
    if (value == QLatin1String("convert"))
        return AppTab::Convert;
    if (value == QLatin1String("cinema"))
        return AppTab::Cinema;
    // Several aliases lead to one tab: "nuendo" to Export; "audioanalysis", "analysis-tab" and
    // "mediainfo" to AudioInfo.
    if (value == QLatin1String("export") || value == QLatin1String("nuendo"))
        return AppTab::Export;
    if (value == QLatin1String("audioanalysis") || value == QLatin1String("analysis-tab") ||
        value == QLatin1String("mediainfo"))
        return AppTab::AudioInfo;
    // Anything else lands here, including an absent or empty setting and "analysis" itself, which
    // is not an alias.
    return AppTab::Analysis;
}

bool isWebTab(AppTab tab)
{
    return tab == AppTab::Analysis || tab == AppTab::Cinema;
}

} // namespace caddora::app
