#include "DroppedFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace caddora::web::DroppedFiles {

namespace {

bool isLeftover(const QString &name)
{
    return name == QLatin1String(".DS_Store") || name == QLatin1String("__MACOSX") ||
           name.startsWith(QLatin1String("._"));
}

class Expansion
{
public:
    explicit Expansion(int limit)
        : m_limit(limit)
    {}

    void take(const QString &path)
    {
        if (!m_taken.contains(path)) {
            m_taken.insert(path);
            m_files.append(QUrl::fromLocalFile(path));
        }
    }

    // False once the limit stopped the walk: nothing more is taken at all.
    bool walk(const QString &folder)
    {
        // Hidden entries are neither taken nor walked into; links to folders are not followed.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            if (m_files.size() >= m_limit)
                return false;
            const QFileInfo info = entries.fileInfo();
            if (isLeftover(info.fileName()) || !info.isFile())
                continue;
            take(info.filePath());
        }
        return true;
    }

    [[nodiscard]] QList<QUrl> files() const { return m_files; }

private:
    const int m_limit;
    QList<QUrl> m_files;
    QSet<QString> m_taken;
};

} // namespace

QList<QUrl> expandToFiles(const QList<QUrl> &urls, int limit)
{
    Expansion expansion(limit);
    for (const QUrl &url : urls) {
        const QFileInfo info(url.toLocalFile());
        if (!url.isLocalFile() || !info.exists())
            continue;
        if (!info.isDir())
            expansion.take(info.absoluteFilePath());
        else if (!expansion.walk(info.absoluteFilePath()))
            break;
    }
    return expansion.files();
}

bool bridgeFits(const QList<QUrl> &files)
{
    qint64 total = 0;
    for (const QUrl &file : files) {
        const QFileInfo info(file.toLocalFile());
        total += info.isFile() ? info.size() : 0;
        if (total > bridgeLimitBytes)
            return false;
    }
    return true;
}

bool hasImmersiveFile(const QList<QUrl> &files)
{
    return std::any_of(files.cbegin(), files.cend(), [](const QUrl &file) {
        return QFileInfo(file.path()).suffix().compare(QLatin1String("mxf"),
                                                       Qt::CaseInsensitive) == 0;
    });
}

} // namespace caddora::web::DroppedFiles
