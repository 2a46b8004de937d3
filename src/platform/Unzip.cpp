#include "Unzip.h"

#include "ArchiveExtraction.h"

namespace caddora::platform {

// Default rules mean zip format, any link fails, files written 0644 and no archive-size limit;
// only the contents limit is passed, and success maps to 0, failure to 1.
int unzip(const QString &archivePath, const QString &destinationFolder, QString *error,
          qint64 maxTotalBytes)
{
    ExtractionRules rules;
    rules.maxBytes = maxTotalBytes;
    return extractArchive(archivePath, destinationFolder, rules, error) ? 0 : 1;
}

} // namespace caddora::platform
