#include "DiskImage.h"

#include "ArchiveExtraction.h"

namespace caddora::platform {

// Maps an update image onto the extractor: tar.gz format, links only inside, executables kept, and
// maxImageBytes capping both the contents and the archive file.
bool mountImage(const QString &imagePath, const QString &mountPoint, QString *error)
{
    ExtractionRules rules;
    rules.format = ExtractionRules::Format::tarGz;
    rules.linksInside = true;
    rules.keepExecutable = true;
    rules.maxBytes = maxImageBytes;
    rules.maxArchiveBytes = maxImageBytes;
    return extractArchive(imagePath, mountPoint, rules, error);
}

} // namespace caddora::platform
