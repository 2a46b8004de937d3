/*
 * Builds, at most once per object, a ZIP that holds the machine's ffmpeg executable, together with
 * the archive's SHA-256 hex digest. It also formats a checksum-file line for such an archive.
 */
#include "ToolDownloads.h"

#include "ZipArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>

namespace caddora::service {

const std::optional<ToolDownloads::Archive> &ToolDownloads::ffmpegArchive()
{
    if (m_built)
        return m_archive;
    // The flag is set before any attempt, so a missing ffmpeg or a failed ZIP is remembered as
    // well, and later calls return the same empty result without searching again.
    m_built = true;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QFile binary(ffmpeg);
    if (ffmpeg.isEmpty() || !binary.open(QIODevice::ReadOnly))
        return m_archive;
    const QByteArray zip = zipBytes({ZipEntry{QStringLiteral("ffmpeg"), binary.readAll(),
                                              ZipEntry::Kind::File, {}, 0755}});
    if (!zip.isEmpty())
        m_archive = Archive{zip, QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex()};
    return m_archive;
}

QByteArray ToolDownloads::checksumLine(const Archive &archive, const QString &name)
{
    return archive.sha256Hex + "  " + name.toUtf8() + "\n";
}

} // namespace caddora::service
