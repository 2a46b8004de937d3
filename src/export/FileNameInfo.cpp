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

} // namespace

FileNameInfo FileNameInfo::of(const QString &path)
{
    const QString name = NuendoSuggest::baseName(path);
    FileNameInfo info;
    info.stem = name.toLower();
    info.tokens = NuendoSuggest::tokens(name);
    info.tokenSet = QSet<QString>(info.tokens.begin(), info.tokens.end());
    info.folder = NuendoSuggest::holdingFolderName(path).toLower();
    info.hasHint =
        namesHint(info.folder) || namesHint(NuendoSuggest::parentFolderName(path).toLower());
    info.dates = NuendoSuggest::dateFragments(name);
    info.durations = NuendoSuggest::durationFragments(name);
    return info;
}

QHash<QString, FileNameInfo> FileNameInfo::index(const QStringList &paths)
{
    QHash<QString, FileNameInfo> index;
    index.reserve(paths.size());
    for (const QString &path : paths)
        index.insert(path, of(path));
    return index;
}

} // namespace caddora::exporting
