/*
 * Converts each ExportLocation to and from the text stored in the user defaults, by matching the
 * raw text against every listed location's rawValue.
 */
#include "ExportLocation.h"

namespace caddora::convert {

QString rawValue(ExportLocation location)
{
    // Only customFolder has its own case; every other value reaches the final return and yields
    // "sameAsSource".
    switch (location) {
    case ExportLocation::customFolder:
        return QStringLiteral("customFolder");
    case ExportLocation::sameAsSource:
        break;
    }
    return QStringLiteral("sameAsSource");
}

std::optional<ExportLocation> exportLocationFromRawValue(const QString &raw)
{
    // Finds the enum by comparing its raw text, so both directions share rawValue's spellings.
    for (const ExportLocation location : allExportLocations) {
        if (rawValue(location) == raw)
            return location;
    }
    return std::nullopt;
}

} // namespace caddora::convert
