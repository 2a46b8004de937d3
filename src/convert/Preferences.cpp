#include "Preferences.h"

#include "FFmpegLocator.h"

#include "UserDefaults.h"

namespace caddora::convert::Preferences {

namespace {

// Spaces and tabs only: a line break is part of the path as typed.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

std::optional<QString> effectiveFFmpeg()
{
    const QString path = trimSpacesAndTabs(core::UserDefaults::standard()
                                               .string(QLatin1String(ffmpegPathOverrideKey))
                                               .value_or(QString()));
    if (!path.isEmpty() && FFmpegLocator::isExecutableFile(path))
        return path;
    return FFmpegLocator::locatedFFmpeg();
}

ExportLocation exportLocation()
{
    const std::optional<QString> raw =
        core::UserDefaults::standard().string(QLatin1String(exportLocationKey));
    return raw ? exportLocationFromRawValue(*raw).value_or(ExportLocation::sameAsSource)
               : ExportLocation::sameAsSource;
}

} // namespace caddora::convert::Preferences
