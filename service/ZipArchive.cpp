/*
 * Writes a list of entries as a ZIP or gzip-compressed tar archive with libarchive and returns the
 * archive's bytes. archiveBytes writes into a file in a temporary folder, adding each entry with
 * addEntry, then reads the file back once the writer is freed. Any failure while opening, writing
 * an entry or closing gives an empty result.
 */
#include "ZipArchive.h"

#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace caddora::service {

namespace {

// These deleters let unique_ptr free the writer and each entry on every early return;
// archive_write_free also closes a writer that is still open.
struct ArchiveWriterCloser
{
    void operator()(archive *writer) const { archive_write_free(writer); }
};
struct EntryFree
{
    void operator()(archive_entry *entry) const { archive_entry_free(entry); }
};

bool addEntry(archive *writer, const ZipEntry &wanted)
{
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), wanted.name.toUtf8().constData());
    archive_entry_set_perm(entry.get(), wanted.mode);
    // A fixed modification time makes the same entries give the same archive bytes, so their
    // digests match from one build to the next.
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (wanted.kind) {
    case ZipEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
    case ZipEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), wanted.target.toUtf8().constData());
        break;
    case ZipEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), wanted.data.size());
        break;
    }
    // Warnings are accepted; only ARCHIVE_FAILED or worse ends the entry.
    if (archive_write_header(writer, entry.get()) < ARCHIVE_WARN)
        return false;
    // Data is written only for non-empty files, and the result counts as success only when the
    // returned count equals the whole size.
    if (wanted.kind == ZipEntry::Kind::File && !wanted.data.isEmpty())
        return archive_write_data(writer, wanted.data.constData(), size_t(wanted.data.size())) ==
               wanted.data.size();
    return true;
}

enum class Format { zip, tarGz };

QByteArray archiveBytes(const QList<ZipEntry> &entries, Format format)
{
    // The folder and the file in it are removed when dir leaves scope, after the bytes have been
    // read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive"));
    {
        // The inner scope frees the writer, which finishes the file, before the file is read back.
        std::unique_ptr<archive, ArchiveWriterCloser> writer(archive_write_new());
        if (format == Format::zip) {
            archive_write_set_format_zip(writer.get());
        } else {
            // pax restricted writes plain ustar headers unless a name or value needs pax
            // extensions.
            archive_write_set_format_pax_restricted(writer.get());
            archive_write_add_filter_gzip(writer.get());
        }
        if (archive_write_open_filename(writer.get(), QFile::encodeName(path).constData()) !=
            ARCHIVE_OK)
            return {};
        for (const ZipEntry &entry : entries) {
            if (!addEntry(writer.get(), entry))
                return {};
        }
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray zipBytes(const QList<ZipEntry> &entries)
{
    return archiveBytes(entries, Format::zip);
}

QByteArray tarGzBytes(const QList<ZipEntry> &entries)
{
    return archiveBytes(entries, Format::tarGz);
}

} // namespace caddora::service
