#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace caddora::service {

// One entry of a ZIP archive to be written.
// Every member has an initializer, so an entry may list only its first ones.
struct ZipEntry
{
    enum class Kind { File, Folder, Symlink };
    QString name{};
    QByteArray data{};
    Kind kind = Kind::File;
    QString target{}; // of a link
    int mode = 0644;
};

// A ZIP archive made with libarchive; empty on failure.
[[nodiscard]] QByteArray zipBytes(const QList<ZipEntry> &entries);
// The same entries as a gzip-compressed tar archive; entry names are written as given.
[[nodiscard]] QByteArray tarGzBytes(const QList<ZipEntry> &entries);

} // namespace caddora::service
