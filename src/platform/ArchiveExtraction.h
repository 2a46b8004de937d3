#pragma once

#include <QString>

namespace caddora::platform {

// What an archive may hold and in which format it comes. Every extraction refuses entries whose
// path is absolute or climbs out with "..", anything written through a link, hard links, device
// files and other special entries; owners are never taken from the archive.
struct ExtractionRules
{
    enum class Format { zip, tarGz };
    Format format = Format::zip;
    // Symbolic links whose target stays inside the destination, also when followed through the
    // links made before, are recreated; otherwise any link fails the extraction.
    bool linksInside = false;
    // Files marked executable in the archive are written 0755 (else every file is 0644).
    bool keepExecutable = false;
    // The most bytes the entries' contents may come to (each file counted at its declared size,
    // holes included, before it is written), and the most the archive file may hold; negative
    // for no limit.
    qint64 maxBytes = -1;
    qint64 maxArchiveBytes = -1;
};

// Extracts the archive into an existing folder; false with a description in error on any
// failure, which may leave part of the entries behind.
[[nodiscard]] bool extractArchive(const QString &archivePath, const QString &destinationFolder,
                                  const ExtractionRules &rules, QString *error = nullptr);

} // namespace caddora::platform
