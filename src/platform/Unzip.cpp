#include "Unzip.h"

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
#include <unistd.h>

namespace caddora::platform {

namespace {

constexpr int failureStatus = 1;

struct ArchiveCloser
{
    void operator()(archive *reader) const { archive_read_free(reader); }
};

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

QString archiveError(archive *reader)
{
    const char *text = archive_error_string(reader);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable archive");
}

QString entryPath(archive_entry *entry)
{
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return QString();
}

// The entry's path relative to the destination, or a failure for one that could leave it.
QString checkedRelativePath(const QString &path)
{
    if (path.isEmpty())
        throw Failure(QStringLiteral("entry without a name"));
    if (path.startsWith(u'/'))
        throw Failure(QStringLiteral("absolute path refused: ") + path);
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        throw Failure(QStringLiteral("path with \"..\" refused: ") + path);
    return QDir::cleanPath(path);
}

void makeFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        throw Failure(QStringLiteral("cannot create folder ") + path);
}

// Counts the bytes written against the cap, failing at once when a block passes it.
class ContentBudget
{
public:
    explicit ContentBudget(qint64 maxBytes)
        : m_left(maxBytes)
    {}
    void spend(qint64 bytes)
    {
        if (m_left < 0)
            return;
        if (bytes > m_left)
            throw Failure(QStringLiteral("contents larger than the size limit refused"));
        m_left -= bytes;
    }

private:
    qint64 m_left; // negative: no cap
};

void writeFile(archive *reader, const QString &path, ContentBudget &budget)
{
    makeFolder(QFileInfo(path).path());
    // O_NOFOLLOW: never write through a link that is already there.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Failure(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = ARCHIVE_OK;
    while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
        if (::lseek(fd, offset, SEEK_SET) < 0) {
            ::close(fd);
            throw Failure(path + QStringLiteral(": ") +
                          QString::fromLocal8Bit(std::strerror(errno)));
        }
        try {
            budget.spend(qint64(size));
        } catch (const Failure &) {
            ::close(fd);
            throw;
        }
        const char *bytes = static_cast<const char *>(block);
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ::close(fd);
                throw Failure(path + QStringLiteral(": ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
            }
            bytes += written;
            size -= size_t(written);
        }
    }
    ::close(fd);
    if (status != ARCHIVE_EOF)
        throw Failure(archiveError(reader));
}

void extractEntry(archive *reader, archive_entry *entry, const QDir &destination,
                  ContentBudget &budget)
{
    const QString path = entryPath(entry);
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        throw Failure(QStringLiteral("link refused: ") + path);
    const QString relative = checkedRelativePath(path);
    const QString target = destination.filePath(relative);
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        makeFolder(target);
        return;
    case AE_IFREG:
        writeFile(reader, target, budget);
        return;
    default:
        throw Failure(QStringLiteral("entry that is not a file or folder refused: ") + path);
    }
}

} // namespace

int unzip(const QString &archivePath, const QString &destinationFolder, QString *error,
          qint64 maxTotalBytes)
{
    ContentBudget budget(maxTotalBytes);
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    try {
        if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(),
                                       64 * 1024) != ARCHIVE_OK)
            throw Failure(archiveError(reader.get()));
        const QDir destination(destinationFolder);
        for (;;) {
            archive_entry *entry = nullptr;
            const int status = archive_read_next_header(reader.get(), &entry);
            if (status == ARCHIVE_EOF)
                break;
            if (status < ARCHIVE_WARN)
                throw Failure(archiveError(reader.get()));
            extractEntry(reader.get(), entry, destination, budget);
        }
    } catch (const Failure &failure) {
        if (error)
            *error = failure.message();
        return failureStatus;
    }
    return 0;
}

} // namespace caddora::platform
