/*
 * Maps the clip-naming source to and from its persisted raw value and its label, merges a stored
 * column order with the known column ids, and builds a new tab's view state from the user
 * defaults. readExportViewState reads each key through UserDefaults and keeps the struct's
 * defaults wherever a key is absent or unusable, so a fresh store and a store holding stray values
 * both give a working state.
 */
#include "ExportSettings.h"

#include "UserDefaults.h"

#include <QFileInfo>

namespace caddora::export_tab {

QString rawValue(NameSource source)
{
    return source == NameSource::marker ? QStringLiteral("marker") : QStringLiteral("masterWav");
}

std::optional<NameSource> nameSourceFromRawValue(const QString &raw)
{
    // Compares against each raw value in turn, so the match is exact and case-sensitive: "Marker"
    // or an empty string gives none.
    for (NameSource source : allNameSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

QString label(NameSource source)
{
    return source == NameSource::marker ? QStringLiteral("Marker name")
                                        : QStringLiteral("Master WAV name");
}

const QStringList &knownColumnIDs()
{
    static const QStringList ids = {
        QStringLiteral("num"),   QStringLiteral("marker"), QStringLiteral("dur"),
        QStringLiteral("audio"), QStringLiteral("conf"),   QStringLiteral("action"),
        QStringLiteral("video"), QStringLiteral("state"),
    };
    return ids;
}

// Example: stored {"dur","bogus","num","dur"} keeps "dur" and "num", drops the unknown id and the
// repeat, then appends marker, audio, conf, action, video and state in default order.
QStringList mergeColumnOrder(const QStringList &stored)
{
    QStringList order;
    for (const QString &id : stored) {
        if (knownColumnIDs().contains(id) && !order.contains(id))
            order.append(id);
    }
    for (const QString &id : knownColumnIDs()) {
        if (!order.contains(id))
            order.append(id);
    }
    return order;
}

ExportViewState readExportViewState(const core::UserDefaults &defaults)
{
    ExportViewState state;
    // A stored folder that is empty or no longer exists leaves outputDir unset rather than
    // pointing the export at a missing folder.
    if (const std::optional<QString> folder = defaults.string(ExportKeys::outputDir);
        folder && !folder->isEmpty() && QFileInfo::exists(*folder))
        state.outputDir = *folder;
    state.showPageMarkers = defaults.boolValue(ExportKeys::showPageMarkers);
    state.overwrite = defaults.boolValue(ExportKeys::overwrite);
    state.normalize = defaults.boolValue(ExportKeys::normalize);
    state.columnOrder = mergeColumnOrder(
        defaults.stringList(ExportKeys::markerColumnOrder).value_or(QStringList()));
    // An absent or unrecognised raw value falls back to masterWav.
    state.nameSource = nameSourceFromRawValue(defaults.string(ExportKeys::nameSource).value_or(
                                                  QString()))
                           .value_or(NameSource::masterWav);
    state.namePrefix = defaults.string(ExportKeys::namePrefix).value_or(QString());
    state.nameSuffix = defaults.string(ExportKeys::nameSuffix).value_or(QString());
    // Until the user has made a plop choice of their own, the cut stays on, whatever the
    // removePlop key holds.
    state.removePlop = defaults.boolValue(ExportKeys::removePlopSet)
                           ? defaults.boolValue(ExportKeys::removePlop)
                           : true;
    // Absent, zero or negative counts fall back to defaultPlopFrames. For example, a stored -5
    // gives 48 and a stored 24 gives 24.
    const qint64 frames = defaults.integer(ExportKeys::customPlopFrames).value_or(0);
    state.plopFrames = frames > 0 ? frames : defaultPlopFrames;
    return state;
}

} // namespace caddora::export_tab
