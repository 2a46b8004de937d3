/*
 * Gives the test process a throwaway home: the constructor makes a unique temporary folder, points
 * HOME, the XDG data, config and cache variables and TMPDIR into it, and the destructor deletes
 * it. resetUserDefaults builds its path from QDir::homePath(), which reads HOME, so an
 * IsolatedHome must exist first. processesOf finds running processes by comparing each
 * /proc/<pid>/exe link with the program's canonical path.
 */
#include "TestSupport.h"

#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cstdlib>

namespace caddora::test {

IsolatedHome::IsolatedHome()
{
    QByteArray templ = QDir::tempPath().toUtf8() + "/caddora-test-home-XXXXXX";
    // mkdtemp replaces the XXXXXX in place; when it fails m_path stays empty and the destructor
    // removes nothing.
    if (char *made = ::mkdtemp(templ.data()))
        m_path = QString::fromLocal8Bit(made);
    const QByteArray home = m_path.toLocal8Bit();
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    const QByteArray tmp = home + "/tmp";
    // The folder is made before TMPDIR names it, so code using TMPDIR finds it present.
    QDir().mkpath(QString::fromLocal8Bit(tmp));
    ::setenv("TMPDIR", tmp.constData(), 1);
}

IsolatedHome::~IsolatedHome()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

void resetUserDefaults()
{
    auto &defaults = core::UserDefaults::standard();
    defaults.clearLaunchArguments();
    const QString dir = QDir::homePath() + QStringLiteral("/.config/Caddora");
    QDir().mkpath(dir);
    // A new UUID per call gives every test an empty settings file, though the home lives for the
    // whole process.
    defaults.setStoragePath(dir + QStringLiteral("/defaults-")
                            + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".conf"));
}

QList<qint64> processesOf(const QString &program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // canonicalFilePath() is empty for a missing file, which then matches nothing; non-numeric
        // entries such as "self" are skipped.
        if (numeric && !wanted.isEmpty() &&
            QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe")).symLinkTarget() ==
                wanted)
            found << pid;
    }
    return found;
}

} // namespace caddora::test
