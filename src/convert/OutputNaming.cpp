/*
 * Finds free output names and moves a finished file onto one without replacing anything there.
 * moveWithoutReplacing falls back from a no-replace rename to a hard link to a reserved name,
 * calling the first two through moveCalls. moveToFreePath walks the numbered names and moves on
 * from each one that is taken.
 */
#include "OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace caddora::convert::OutputNaming {

namespace {

QString candidate(const QString &folder, const QString &stem, const QString &ext, int n)
{
    const QString name =
        n == 0 ? stem + ext
               : stem + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") + ext;
    return QDir(folder).filePath(name);
}

int systemRenameNoReplace(const char *from, const char *to)
{
    // Fails with EEXIST when the target exists, in the same step as the rename.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemHardLink(const char *from, const char *to)
{
    return ::link(from, to);
}

// The file system cannot do this at all, as opposed to refusing it here.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// Takes the free name with an exclusive create, then renames over that reservation, which is
// ours alone.
int reserveAndRename(const char *from, const char *to)
{
    // O_EXCL fails with EEXIST when the name exists, which moveToFreePath treats as a taken name.
    const int reservation = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (reservation < 0)
        return errno;
    ::close(reservation);
    if (::rename(from, to) == 0)
        return 0;
    const int error = errno;
    ::unlink(to);
    return error;
}

} // namespace

MoveCalls &moveCalls()
{
    static MoveCalls calls{systemRenameNoReplace, systemHardLink};
    return calls;
}

QString baseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

bool occupied(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const MoveCalls &calls = moveCalls();
    if (calls.renameNoReplace(source.constData(), target.constData()) == 0)
        return 0;
    // Only a missing no-replace rename falls through; EEXIST and any other error return as they
    // are.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the no-replace rename: a hard link fails the same way on a taken name.
    if (calls.hardLink(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return 0;
    }
    // The same holds for the hard link: only an error that unsupported accepts moves on to the
    // reservation.
    if (!unsupported(errno))
        return errno;
    return reserveAndRename(source.constData(), target.constData());
}

QString freePath(const QString &folder, const QString &stem, const QString &ext)
{
    // There is no upper bound: it returns at the first unoccupied name.
    for (int n = 0;; ++n) {
        const QString path = candidate(folder, stem, ext, n);
        if (!occupied(path))
            return path;
    }
}

QString temporaryBase(const QString &folder, const QString &input)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QDir(folder).filePath(QStringLiteral(".caddora-tmp-") + uuid + QLatin1Char('-') +
                                 baseName(input));
}

MoveOutcome moveToFreePath(const QString &file, const QString &folder, const QString &stem,
                           const QString &ext)
{
    for (int n = 0;; ++n) {
        const QString path = candidate(folder, stem, ext, n);
        // Occupied names are skipped before any call. An EEXIST from the move itself means the
        // name was taken in between, and the loop tries n + 1.
        if (occupied(path))
            continue;
        const int error = moveWithoutReplacing(file, path);
        if (error == 0)
            return {path, {}};
        if (error != EEXIST)
            return {std::nullopt, qt_error_string(error)};
    }
}

} // namespace caddora::convert::OutputNaming
