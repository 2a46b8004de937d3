/*
 * Reads the conversion settings from the standard user defaults on each call. A missing or
 * unusable value falls back to the located ffmpeg, or to exporting beside the source.
 */
#include "Preferences.h"

#include "FFmpegLocator.h"

#include "Blanks.h"
#include "UserDefaults.h"

namespace caddora::convert::Preferences {

std::optional<QString> effectiveFFmpeg()
{
    // Spaces and tabs only: a line break is part of the path as typed.
    const QString path = core::trimBlanksAndTabs(core::UserDefaults::standard()
                                                     .string(QLatin1String(ffmpegPathOverrideKey))
                                                     .value_or(QString()));
    // An override that is empty after trimming, or that is not an executable file, is ignored
    // instead of failing, so a stale path falls back to the located ffmpeg.
    if (!path.isEmpty() && FFmpegLocator::isExecutableFile(path))
        return path;
    return FFmpegLocator::locatedFFmpeg();
}

ExportLocation exportLocation()
{
    const std::optional<QString> raw =
        core::UserDefaults::standard().string(QLatin1String(exportLocationKey));
    // A stored value that exportLocationFromRawValue rejects gives sameAsSource, the same as
    // having no value.
    return raw ? exportLocationFromRawValue(*raw).value_or(ExportLocation::sameAsSource)
               : ExportLocation::sameAsSource;
}

} // namespace caddora::convert::Preferences
