/*
 * Turns a drop into regular files, each pinned by device and inode when it is taken, and later
 * opens a file only while its path still names that same file. Folders are walked with a shared
 * limit and path dedup. It also measures whether a drop fits the page bridge and spots MXF files.
 */
#include "DroppedFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caddora::web::DroppedFiles {

namespace {

// Names skipped in folder walks only; "._clip.mov" matches by its prefix.
bool isLeftover(const QString &name)
{
    return name == QLatin1String(".DS_Store") || name == QLatin1String("__MACOSX") ||
           name.startsWith(QLatin1String("._"));
}

// A file put in place of the taken one passes only if both its device and inode numbers match.
bool isIdentified(const struct stat &status, const FileIdentity &identity)
{
    return S_ISREG(status.st_mode) && quint64(status.st_dev) == identity.device &&
           quint64(status.st_ino) == identity.inode;
}

class Walk
{
public:
    explicit Walk(int limit)
        : m_limit(limit)
    {}

    // Each path is listed once; a path without an identity is still listed but has no entry in
    // identities, so it is never read.
    void take(const QString &path, const std::optional<FileIdentity> &identity)
    {
        if (m_taken.contains(path))
            return;
        m_taken.insert(path);
        m_result.files.append(QUrl::fromLocalFile(path));
        if (identity)
            m_result.identities.insert(path, *identity);
    }

    // False once the limit stopped the walk: nothing more is taken at all.
    bool walk(const QString &folder)
    {
        // Hidden entries are neither taken nor walked into; links to folders are not followed.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            // The limit is checked before an entry is judged: with a limit of 2000, the entry met
            // after the 2000th file ends the walk even if it would have been skipped, while a
            // folder of exactly 2000 files ends with true.
            if (m_result.files.size() >= m_limit)
                return false;
            // An entry is judged by what it is: a link to a file elsewhere is no file of the
            // folder.
            const std::optional<FileIdentity> identity = identify(path, false);
            // Folders, links, pipes and other non-regular entries have no identity and are
            // skipped; subfolders are still walked by the iterator.
            if (isLeftover(entries.fileName()) || !identity)
                continue;
            take(path, identity);
        }
        return true;
    }

    [[nodiscard]] Expansion result() const { return m_result; }

private:
    const int m_limit;
    Expansion m_result;
    QSet<QString> m_taken;
};

} // namespace

Expansion expandToFiles(const QList<QUrl> &urls, int limit)
{
    Walk walk(limit);
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        // Non-local addresses and paths that no longer exist are dropped silently.
        if (!url.isLocalFile() || !info.exists())
            continue;
        // Files dropped directly are taken whatever the limit, with the link followed; a failed
        // folder walk ends the whole expansion, so later URLs are not looked at.
        if (!info.isDir())
            walk.take(info.absoluteFilePath(), identify(info.absoluteFilePath(), true));
        else if (!walk.walk(info.absoluteFilePath()))
            break;
    }
    return walk.result();
}

std::optional<FileIdentity> identify(const QString &path, bool followsLink)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    // lstat judges the link itself, so a link found inside a folder is no regular file and yields
    // none.
    if ((followsLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) !=
            0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileIdentity{quint64(status.st_dev), quint64(status.st_ino), followsLink};
}

int openIdentified(const QString &path, const FileIdentity &identity)
{
    // Not blocking: a named pipe put in the file's place would otherwise hold the reader.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (identity.followsLink ? 0 : O_NOFOLLOW);
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags);
    if (descriptor < 0)
        return -1;
    struct stat status = {};
    // The check uses fstat on the open descriptor, so it judges the very file that was opened, not
    // whatever the path names afterwards.
    if (::fstat(descriptor, &status) != 0 || !isIdentified(status, identity)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::optional<qint64> identifiedSize(const QString &path, const FileIdentity &identity)
{
    const int descriptor = openIdentified(path, identity);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status = {};
    const bool known = ::fstat(descriptor, &status) == 0;
    ::close(descriptor);
    // The size comes from the same open descriptor that passed the identity check.
    return known ? std::optional<qint64>(status.st_size) : std::nullopt;
}

bool bridgeFits(const QList<QUrl> &files)
{
    qint64 total = 0;
    for (const QUrl &file : files) {
        const QFileInfo info(file.toLocalFile());
        total += info.isFile() ? info.size() : 0;
        // Stops at the first file that takes the total over the limit; example: two files of
        // 200,000,000 bytes fail once the second is added. Folders and missing files add 0.
        if (total > bridgeLimitBytes)
            return false;
    }
    return true;
}

bool hasImmersiveFile(const QList<QUrl> &files)
{
    return std::any_of(files.cbegin(), files.cend(), [](const QUrl &file) {
        // Matches by the last suffix and ignores case, so "clip.MXF" and "a.tar.mxf" both count.
        return QFileInfo(file.path()).suffix().compare(QLatin1String("mxf"),
                                                       Qt::CaseInsensitive) == 0;
    });
}

} // namespace caddora::web::DroppedFiles
