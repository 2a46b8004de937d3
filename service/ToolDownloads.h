#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace caddora::service {

// The ffmpeg download the application installs from: a ZIP holding the machine's own ffmpeg
// as "ffmpeg" at its top level, with its true SHA-256 digest. Built once, on first request.
class ToolDownloads
{
public:
    struct Archive
    {
        QByteArray zip;
        QByteArray sha256Hex;
    };

    // Empty when no ffmpeg is installed on this machine.
    [[nodiscard]] const std::optional<Archive> &ffmpegArchive();
    // "<digest>  <name>\n", the form of a checksum file.
    [[nodiscard]] static QByteArray checksumLine(const Archive &archive, const QString &name);

private:
    bool m_built = false;
    std::optional<Archive> m_archive;
};

} // namespace caddora::service
