#include "FileNameInfo.h"

#include "NuendoSuggest.h"

namespace caddora::exporting {

namespace {

bool namesHint(const QString &folderName)
{
    const QStringList &hints = NuendoSuggest::folderHints();
    return std::any_of(hints.begin(), hints.end(),
                       [&folderName](const QString &hint) { return folderName.contains(hint); });
}

// What the folders above a file say; the same for every file of one folder.
struct FolderFacts
{
    QString folder;
    bool hasHint = false;
};

FolderFacts folderFacts(const QString &path)
{
    const QString folder = NuendoSuggest::holdingFolderName(path).toLower();
    return {folder,
            namesHint(folder) || namesHint(NuendoSuggest::parentFolderName(path).toLower())};
}

FileNameInfo infoOf(const QString &path, const FolderFacts &folder)
{
    const QString name = NuendoSuggest::baseName(path);
    FileNameInfo info;
    info.stem = name.toLower();
    info.tokens = NuendoSuggest::tokens(name);
    info.tokenSet = QSet<QString>(info.tokens.begin(), info.tokens.end());
    info.folder = folder.folder;
    info.hasHint = folder.hasHint;
    info.dates = NuendoSuggest::dateFragments(name);
    info.durations = NuendoSuggest::durationFragments(name);
    return info;
}

QStringView parentPath(const QString &path)
{
    return QStringView(path).first(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
}

} // namespace

FileNameInfo FileNameInfo::of(const QString &path)
{
    return infoOf(path, folderFacts(path));
}

QHash<QString, FileNameInfo> FileNameInfo::index(const QStringList &paths)
{
    QHash<QString, FileNameInfo> index;
    index.reserve(paths.size());
    // Scans list a folder's files together, so the folder's facts are worked out once.
    QString lastFolder;
    FolderFacts facts;
    for (const QString &path : paths) {
        if (lastFolder.isNull() || parentPath(path) != lastFolder) {
            lastFolder = parentPath(path).toString();
            facts = folderFacts(path);
        }
        index.insert(path, infoOf(path, facts));
    }
    return index;
}

} // namespace caddora::exporting
