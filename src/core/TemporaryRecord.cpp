/*
 * Keeps a per-process list of temporary path prefixes, mirrored to a file named after the process
 * id, so files left by a killed run can be found later. Entry adds its path on construction and
 * discards it on destruction. add, remove and removeAllInFlight change the shared in-memory list
 * under one mutex and rewrite the file after each change. At the next start, sweepLeftovers reads
 * the files of dead processes and deletes only the paths that look like the application's own
 * temporaries.
 */
#include "TemporaryRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace caddora::core {

namespace {

constexpr std::array temporaryPrefixes{".caddora-tmp-",   ".caddora-staging-", "caddora-upload-",
                                       "caddora-ffmpeg-", "caddora-update-",   "caddora-install-",
                                       "caddora-image-"};

QMutex &recordLock()
{
    static QMutex lock;
    return lock;
}

// This process's paths in flight, in the order recorded; guarded by recordLock().
QStringList &inFlight()
{
    static QStringList paths;
    return paths;
}

QString recordPath(qint64 pid)
{
    return TemporaryRecord::folder() + u'/' + QString::number(pid) + QStringLiteral(".list");
}

// Callers hold recordLock(), so the file always matches inFlight(); an empty list deletes the file
// rather than leaving an empty record.
void writeRecord(const QStringList &paths)
{
    const QString path = recordPath(QCoreApplication::applicationPid());
    if (paths.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QDir().mkpath(TemporaryRecord::folder());
    // QSaveFile writes beside the target and renames on commit, so a sweep never reads a
    // half-written list.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(paths.join(u'\n').toUtf8() + '\n');
    file.commit();
}

bool isTemporaryName(const QString &name)
{
    for (const char *prefix : temporaryPrefixes) {
        // The name must be longer than the prefix: ".caddora-tmp-" alone is not swept, while
        // ".caddora-tmp-a1" is.
        if (name.startsWith(QLatin1String(prefix)) && name.size() > qsizetype(qstrlen(prefix)))
            return true;
    }
    return false;
}

// An update's staging folder: a UUID in the application's updates folder.
bool isUpdateStaging(const QFileInfo &path)
{
    return QDir::cleanPath(path.absolutePath()) ==
               QDir::cleanPath(TemporaryRecord::folder() + QStringLiteral("/../Updates")) &&
           !QUuid::fromString(path.fileName()).isNull();
}

bool isRunning(qint64 pid)
{
    // Signal 0 only probes; EPERM means the process exists but belongs to another user, so it
    // still counts as running.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

TemporaryRecord::Entry::Entry(QString path)
    : m_path(std::move(path))
{
    add(m_path);
}

TemporaryRecord::Entry::~Entry()
{
    discard(m_path);
}

void TemporaryRecord::add(const QString &path)
{
    QMutexLocker locker(&recordLock());
    inFlight().append(path);
    writeRecord(inFlight());
}

void TemporaryRecord::remove(const QString &path)
{
    QMutexLocker locker(&recordLock());
    if (inFlight().removeOne(path))
        writeRecord(inFlight());
}

void TemporaryRecord::discard(const QString &path)
{
    // The disk is cleared first, so a crash between the two steps leaves the path recorded and the
    // next start's sweep retries it.
    removeWithPrefix(path);
    remove(path);
}

void TemporaryRecord::removeAllInFlight()
{
    QMutexLocker locker(&recordLock());
    for (const QString &path : std::as_const(inFlight()))
        removeWithPrefix(path);
    inFlight().clear();
    writeRecord({});
}

QStringList TemporaryRecord::sweepLeftovers()
{
    QStringList swept;
    const QFileInfoList records =
        QDir(folder()).entryInfoList({QStringLiteral("*.list")}, QDir::Files);
    for (const QFileInfo &record : records) {
        bool ok = false;
        const qint64 pid = record.completeBaseName().toLongLong(&ok);
        // Unparsable names, this process's own record and records of live processes are left
        // alone.
        if (!ok || pid == QCoreApplication::applicationPid() || isRunning(pid))
            continue;
        QFile file(record.filePath());
        if (file.open(QIODevice::ReadOnly)) {
            const QStringList paths =
                QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString &path : paths) {
                const QFileInfo info(path);
                if (info.isAbsolute() &&
                    (isTemporaryName(info.fileName()) || isUpdateStaging(info))) {
                    removeWithPrefix(path);
                    swept.append(path);
                }
            }
        }
        // Removed even when it could not be opened, so an unreadable record is not retried at
        // every start.
        QFile::remove(record.filePath());
    }
    return swept;
}

void TemporaryRecord::removeWithPrefix(const QString &path)
{
    // A trailing slash must not turn the prefix into "" (which every name begins with).
    const QFileInfo baseInfo(QDir::cleanPath(path));
    const QString prefix = baseInfo.fileName();
    if (prefix.isEmpty())
        return;
    const QDir folder(baseInfo.path());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!entry.fileName().startsWith(prefix))
            continue;
        // A symbolic link to a folder is removed as a link; its target is not emptied.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QString TemporaryRecord::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Caddora/Temporaries");
}

} // namespace caddora::core
