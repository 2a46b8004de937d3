/*
 * Builds the install helper's bash text, writes it to a uniquely named executable script in the
 * temporary folder, and launches it through the platform's detached-session starter. writeScript
 * comes first, and its returned path is start's first argument. A failure at any step surfaces as
 * core::FileError.
 */
#include "InstallHelper.h"

#include "DetachedProcess.h"
#include "FileError.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

namespace caddora::update::InstallHelper {

QString scriptText()
{
    // The script polls kill -0 every 0.25 s up to 240 times, so it waits about 60 seconds at most.
    // It exits with 2 if the parent lives on. Otherwise it pauses a second, removes the staging
    // folder and its own file ($0), and starts the new binary with setsid -f.
    return QStringLiteral(R"SH(#!/bin/bash
# Arguments: $1 install folder, $2 application name, $3 process id to wait for, $4 staging folder, $5 log file
set -u
APP="$1"
NAME="$2"
PARENT="$3"
STAGING="$4"
LOG="$5"
exec >>"$LOG" 2>&1
echo "install helper: waiting for PID $PARENT to exit"
gone=0
for ((i = 0; i < 240; i++)); do
    if ! kill -0 "$PARENT" 2>/dev/null; then
        gone=1
        break
    fi
    sleep 0.25
done
if [ "$gone" -eq 0 ]; then
    echo "install helper: parent did not exit — aborting relaunch (app is installed)"
    exit 2
fi
sleep 1
rm -rf -- "$STAGING" 2>/dev/null
rm -f -- "$0" 2>/dev/null
setsid -f "$APP/bin/caddora-desktop" </dev/null >/dev/null 2>&1
echo "install helper: relaunched $APP"
)SH");
}

QString writeScript()
{
    const QString path = QDir::tempPath() + QStringLiteral("/caddora-install-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".sh");
    QSaveFile file(path);
    const QByteArray text = scriptText().toUtf8();
    // QSaveFile commits by renaming, so the path never holds a partial script; a short write is
    // treated as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw core::FileError::from(file);
    QFile script(path);
    // Mode 0755: owner read, write and execute; group and others read and execute.
    if (!script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther))
        throw core::FileError::from(script);
    return path;
}

void start(const QString &scriptPath, const QString &installFolder, qint64 processId,
           const QString &stagingFolder, const QString &logPath)
{
    QString reason;
    // bash takes the script path as $0, and the rest follow in the script's order, with the
    // application name fixed as $2.
    if (!platform::startDetachedSession(QStringLiteral("/bin/bash"),
                                        {scriptPath, installFolder, QStringLiteral("Caddora Desktop"),
                                         QString::number(processId), stagingFolder, logPath},
                                        &reason))
        throw core::FileError(QFileDevice::OpenError, reason);
}

} // namespace caddora::update::InstallHelper
