/*
 * Opens file and folder choosers at a shared starting folder and records where each confirmed
 * choice lay. A function-local static holds the last folder for the run. startFolder reads it and
 * remember writes it. The two choosers built on static QFileDialog calls call remember themselves;
 * chooseFile goes through prepare, whose filesSelected connection does the remembering.
 */
#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace caddora::ui::FileChooser {

namespace {

// Choosers run on the main thread only.
QString &lastFolder()
{
    // Empty until the first confirmed choice, so startFolder falls back to the home folder.
    static QString folder;
    return folder;
}

} // namespace

QString startFolder()
{
    const QString &last = lastFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void remember(const QString &chosen)
{
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    // A chosen file gives its parent folder, e.g. /a/b/c.txt gives /a/b; a chosen folder is kept
    // whole.
    lastFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void prepare(QFileDialog &panel)
{
    panel.setDirectory(startFolder());
    // The panel is also the connection's context, so the connection ends with it; only the first
    // selected file is remembered.
    QObject::connect(&panel, &QFileDialog::filesSelected, &panel, [](const QStringList &files) {
        if (!files.isEmpty())
            remember(files.constFirst());
    });
}

QList<QUrl> chooseFiles(QWidget *parent, const QString &message, const QString &filter)
{
    const QList<QUrl> files =
        QFileDialog::getOpenFileUrls(parent, message, QUrl::fromLocalFile(startFolder()), filter);
    // Only the first file's folder is noted.
    if (!files.isEmpty())
        remember(files.constFirst().toLocalFile());
    return files;
}

std::optional<QString> chooseFile(QWidget *parent, const QString &message, const QString &filter)
{
    QFileDialog panel(parent, message);
    prepare(panel);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(filter);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

std::optional<QUrl> chooseFolder(QWidget *parent, const QString &message)
{
    const QUrl folder =
        QFileDialog::getExistingDirectoryUrl(parent, message, QUrl::fromLocalFile(startFolder()));
    // An empty URL is what the static chooser returns on cancel, so nothing is remembered then.
    if (folder.isEmpty())
        return std::nullopt;
    remember(folder.toLocalFile());
    return folder;
}

} // namespace caddora::ui::FileChooser
