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

} // namespace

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
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the no-replace rename: a hard link fails the same way on a taken name.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

QString freePath(const QString &folder, const QString &stem, const QString &ext)
{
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
