#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace caddora::exporting {

// What a file's name and the names of its folders tell the rankings; built once per search.
struct FileNameInfo
{
    QString stem;       // name without extension, lower-cased
    QStringList tokens; // tokens of the name without extension
    QSet<QString> tokenSet;
    QString folder;       // the holding folder's name, lower-cased
    bool hasHint = false; // the holding folder or the one above names a hint word
    QSet<QString> dates;  // date fragments of the name without extension
    QSet<QString> durations;

    bool operator==(const FileNameInfo &) const = default;

    [[nodiscard]] static FileNameInfo of(const QString &path);
    // One entry per path.
    [[nodiscard]] static QHash<QString, FileNameInfo> index(const QStringList &paths);
};

} // namespace caddora::exporting
