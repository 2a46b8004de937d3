/*
 * Extracts a zip or gzip-compressed tar archive into a folder with libarchive, refusing entries
 * that could write outside it. extractArchive opens the reader and hands each header to one
 * Extraction, which checks the path, refuses paths through links already on disk, and makes
 * folders, regular files or, when the rules allow, symbolic links whose targets resolve inside.
 * Sizes count against the rules' limits across all entries, declared sizes first and further data
 * as it arrives. Every refusal and I/O error is thrown as a Failure that stops at that entry;
 * extractArchive turns it into false and a message, and entries written before stay on disk.
 */
#include "ArchiveExtraction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace caddora::platform {

namespace {

// The deleter frees the reader on every way out of extractArchive, a thrown Failure included.
struct ArchiveCloser
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};

// Thrown anywhere during extraction and caught only in extractArchive, which passes its message to
// the caller.
class Failure
{
public:
    explicit Failure(QString message)
        : m_message(std::move(message))
    {}
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

QString systemError(const QString &path)
{
    // errno is read here, so this must be called straight after the failing system call.
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString archiveError(archive *reader)
{
    const char *text = archive_error_string(reader);
    // libarchive may have no message; a fixed text takes its place.
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable archive");
}

QString entryPath(archive_entry *entry)
{
    // The UTF-8 name comes first; the raw name is read in the local 8-bit encoding only when no
    // UTF-8 form exists.
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return QString();
}

// The entry's path relative to the destination, or a failure for one that could leave it.
QString checkedRelativePath(const QString &path)
{
    // The checks run on the raw path, before cleanPath could fold away a "..".
    if (path.isEmpty())
        throw Failure(QStringLiteral("entry without a name"));
    if (path.startsWith(u'/'))
        throw Failure(QStringLiteral("absolute path refused: ") + path);
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // Any ".." part is refused, even one that stays inside: "a/../b" is refused as "a/../../x" is.
    if (parts.contains(QStringLiteral("..")))
        throw Failure(QStringLiteral("path with \"..\" refused: ") + path);
    // Cleaning drops "." and doubled slashes: "./a//b" becomes "a/b".
    return QDir::cleanPath(path);
}

class Extraction
{
public:
    Extraction(archive *reader, const QString &destination, const ExtractionRules &rules)
        : m_reader(reader)
        , m_destination(destination)
        , m_rules(rules)
    {}

    void extractEntry(archive_entry *entry)
    {
        const QString path = entryPath(entry);
        // Hard links are refused whatever the rules allow.
        if (archive_entry_hardlink(entry))
            throw Failure(QStringLiteral("link refused: ") + path);
        const QString relative = checkedRelativePath(path);
        // Runs before any folder or file is made for this entry.
        refuseLinksAbove(relative);
        const QString target = m_destination.filePath(relative);
        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            makeFolder(target);
            return;
        case AE_IFREG:
            // The declared size counts before anything is written: a sparse entry's holes
            // take room on the disk too.
            m_entryCounted = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
            // A declared size over the limit is refused before a byte of the entry is written.
            count(m_entryCounted);
            writeFile(target, archive_entry_perm(entry));
            return;
        case AE_IFLNK:
            makeLink(relative, target, entryLinkTarget(entry));
            return;
        default:
            // Devices, pipes, sockets and any other entry type are refused.
            throw Failure(QStringLiteral("entry that is not a file or folder refused: ") + path);
        }
    }

private:
    static QString entryLinkTarget(archive_entry *entry)
    {
        if (const char *utf8 = archive_entry_symlink_utf8(entry))
            return QString::fromUtf8(utf8);
        const char *raw = archive_entry_symlink(entry);
        return raw ? QString::fromLocal8Bit(raw) : QString();
    }

    // Nothing is written through a link made by an earlier entry, and links only ever resolve
    // inside (see insideTarget), so every path of the extraction stays inside.
    void refuseLinksAbove(const QString &relative) const
    {
        QString partial;
        const QStringList parts = relative.split(u'/');
        // Only the folders above the entry are checked; for a file the last name is guarded by
        // O_NOFOLLOW in writeFile.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            partial += (partial.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
            if (QFileInfo(m_destination.filePath(partial)).isSymLink())
                throw Failure(QStringLiteral("path through a link refused: ") + relative);
        }
    }

    static void makeFolder(const QString &path)
    {
        // mkpath also succeeds for a folder that already exists, so a folder entry may repeat.
        if (!QDir().mkpath(path))
            throw Failure(QStringLiteral("cannot create folder ") + path);
    }

    // Follows the target one name at a time from the link's folder. Every name before the last
    // must be a real folder (made now when missing): a link there could lead anywhere, and a
    // folder never turns into a link later, so chains of links cannot climb out. The last name
    // may be anything; a link it names was checked by the same rule when it was made.
    [[nodiscard]] bool insideTarget(const QString &relative, const QString &linkTarget)
    {
        // Empty and absolute targets count as outside.
        if (linkTarget.isEmpty() || linkTarget.startsWith(u'/'))
            return false;
        // For a link "a/b/l", the walk starts at ["a", "b"]; a target "../c/x" climbs to ["a"],
        // needs "a/c" to be a real folder and ends at "x", so it is inside, while "../../../y"
        // climbs past the top and is refused.
        QStringList at = QFileInfo(relative).path().split(u'/', Qt::SkipEmptyParts);
        at.removeAll(QStringLiteral("."));
        const QStringList names = linkTarget.split(u'/', Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i] == u".")
                continue;
            if (names[i] == u"..") {
                if (at.isEmpty())
                    return false;
                at.removeLast();
                continue;
            }
            at.append(names[i]);
            // The last name is exempt; every earlier one must be a real folder.
            if (i + 1 < names.size() && !isRealFolder(at.join(u'/')))
                return false;
        }
        return true;
    }

    [[nodiscard]] bool isRealFolder(const QString &relative)
    {
        const QString path = m_destination.filePath(relative);
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        // A missing folder is made on the spot; a failure to make it counts as outside.
        if (!info.exists())
            return QDir().mkpath(path);
        return info.isDir();
    }

    void makeLink(const QString &relative, const QString &target, const QString &linkTarget)
    {
        // Symbolic links are refused unless the rules allow links inside.
        if (!m_rules.linksInside)
            throw Failure(QStringLiteral("link refused: ") + relative);
        if (!insideTarget(relative, linkTarget))
            throw Failure(QStringLiteral("link leaving the folder refused: ") + relative +
                          QStringLiteral(" → ") + linkTarget);
        makeFolder(QFileInfo(target).path());
        // symlink does not replace an existing name, so a second entry for the same path fails
        // here.
        if (::symlink(QFile::encodeName(linkTarget).constData(),
                      QFile::encodeName(target).constData()) != 0)
            throw Failure(systemError(target));
    }

    void count(qint64 bytes)
    {
        m_total += bytes;
        // A negative limit turns the check off. With 100 allowed, entries of 60 and 50 bytes make
        // 110 and the second is refused before it is written.
        if (m_rules.maxBytes >= 0 && m_total > m_rules.maxBytes)
            throw Failure(QStringLiteral("contents larger than the size limit refused"));
    }

    void writeFile(const QString &path, mode_t archiveMode)
    {
        makeFolder(QFileInfo(path).path());
        // Only the executable bits of the archive's mode count, and only when the rules keep them:
        // any one of them gives 0755, otherwise 0644.
        const mode_t mode = m_rules.keepExecutable && (archiveMode & 0111) ? 0755 : 0644;
        // O_NOFOLLOW: never write through a link that is already there.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0)
            throw Failure(systemError(path));
        try {
            copyData(fd, path);
        } catch (const Failure &) {
            ::close(fd);
            throw;
        }
        ::fchmod(fd, mode);
        ::close(fd);
    }

    void copyData(int fd, const QString &path)
    {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int status = ARCHIVE_OK;
        // Any status but OK ends the loop, and anything but end of data is then a failure,
        // warnings included.
        while ((status = archive_read_data_block(m_reader, &block, &size, &offset)) ==
               ARCHIVE_OK) {
            // Data beyond the declared size (or without one) counts as it comes.
            const qint64 end = qint64(offset) + qint64(size);
            // A block past what is counted adds only the excess: declared 100, a block at offset
            // 90 of 20 bytes reaches 110 and counts 10 more.
            if (end > m_entryCounted) {
                count(end - m_entryCounted);
                m_entryCounted = end;
            }
            // Each block goes to its own offset, so skipped ranges of a sparse entry stay holes in
            // the file.
            if (::lseek(fd, offset, SEEK_SET) < 0)
                throw Failure(systemError(path));
            const char *bytes = static_cast<const char *>(block);
            while (size > 0) {
                const ssize_t written = ::write(fd, bytes, size);
                // An interrupted write is tried again.
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    throw Failure(systemError(path));
                bytes += written;
                size -= size_t(written);
            }
        }
        if (status != ARCHIVE_EOF)
            throw Failure(archiveError(m_reader));
    }

    archive *m_reader;
    QDir m_destination;
    ExtractionRules m_rules;
    qint64 m_total = 0;
    // How much of the current entry the total holds already.
    qint64 m_entryCounted = 0;
};

void openArchive(archive *reader, const QString &archivePath, const ExtractionRules &rules)
{
    // Zip, or tar with gzip accepted as a filter.
    if (rules.format == ExtractionRules::Format::zip) {
        archive_read_support_format_zip(reader);
    } else {
        archive_read_support_format_tar(reader);
        archive_read_support_filter_gzip(reader);
    }
    // A negative limit turns the check off; the file's size is checked before libarchive opens it.
    if (rules.maxArchiveBytes >= 0 && QFileInfo(archivePath).size() > rules.maxArchiveBytes)
        throw Failure(QStringLiteral("archive larger than the size limit refused"));
    // The archive is read in blocks of 64 KiB.
    if (archive_read_open_filename(reader, QFile::encodeName(archivePath).constData(),
                                   64 * 1024) != ARCHIVE_OK)
        throw Failure(archiveError(reader));
}

} // namespace

bool extractArchive(const QString &archivePath, const QString &destinationFolder,
                    const ExtractionRules &rules, QString *error)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    try {
        openArchive(reader.get(), archivePath, rules);
        Extraction extraction(reader.get(), destinationFolder, rules);
        for (;;) {
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            // Warnings let the entry through; only worse statuses stop the extraction.
            if (status < ARCHIVE_WARN)
                throw Failure(archiveError(reader.get()));
            extraction.extractEntry(entry);
        }
    } catch (const Failure &failure) {
        // A null error pointer is allowed; the caller then gets only false.
        if (error)
            *error = failure.message();
        return false;
    }
    return true;
}

} // namespace caddora::platform
