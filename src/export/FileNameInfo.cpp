#include "FileNameInfo.h"

#include "NuendoSuggest.h"
#include "PartsPool.h"

#include <QtConcurrent>

#include <vector>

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

// What the name alone tells: everything but the folder's facts.
FileNameInfo nameFacts(const QString &name)
{
    FileNameInfo info;
    info.stem = name.toLower();
    info.tokens = NuendoSuggest::tokens(name);
    info.tokenSet = QSet<QString>(info.tokens.begin(), info.tokens.end());
    info.dates = NuendoSuggest::dateFragments(name);
    info.durations = NuendoSuggest::durationFragments(name);
    return info;
}

QStringView parentPath(const QString &path)
{
    return QStringView(path).first(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
}

constexpr size_t namesPerPart = 1024;

} // namespace

FileNameInfo FileNameInfo::of(const QString &path)
{
    FileNameInfo info = nameFacts(NuendoSuggest::baseName(path));
    const FolderFacts folder = folderFacts(path);
    info.folder = folder.folder;
    info.hasHint = folder.hasHint;
    return info;
}

QHash<QString, FileNameInfo> FileNameInfo::index(const QStringList &paths)
{
    // A name met in several folders is cut once and its records share the result; the distinct
    // names are cut a part each on the parts pool: searches build the index on the global pool.
    QHash<QString, qsizetype> slotByName;
    std::vector<QString> names;
    std::vector<qsizetype> slotOf(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QString name = NuendoSuggest::baseName(paths[i]);
        auto found = slotByName.constFind(name);
        if (found == slotByName.cend()) {
            found = slotByName.insert(name, qsizetype(names.size()));
            names.push_back(std::move(name));
        }
        slotOf[size_t(i)] = *found;
    }
    std::vector<FileNameInfo> named(names.size());
    std::vector<size_t> parts;
    for (size_t begin = 0; begin < names.size(); begin += namesPerPart)
        parts.push_back(begin);
    QtConcurrent::blockingMap(&core::partsPool(), parts, [&names, &named](size_t begin) {
        for (size_t k = begin; k < std::min(begin + namesPerPart, names.size()); ++k)
            named[k] = nameFacts(names[k]);
    });

    QHash<QString, FileNameInfo> index;
    index.reserve(paths.size());
    // Scans list a folder's files together, so a folder's facts are worked out once.
    QStringView lastFolder;
    FolderFacts facts;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QStringView folder = parentPath(paths[i]);
        if (i == 0 || folder != lastFolder) {
            lastFolder = folder;
            facts = folderFacts(paths[i]);
        }
        FileNameInfo info = named[size_t(slotOf[size_t(i)])];
        info.folder = facts.folder;
        info.hasHint = facts.hasHint;
        index.emplace(paths[i], std::move(info));
    }
    return index;
}

} // namespace caddora::exporting
