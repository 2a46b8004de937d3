/*
 * Finds files with given extensions under a folder tree. scanFolder keeps a stack of folders still
 * to list. listFolder reads one folder with the POSIX directory calls, pushing sub-folders onto
 * the stack and collecting matching files. The result is sorted in code point order of the
 * composed form, so traversal order and on-disk name forms do not change it. The two-folder
 * overload merges, dedupes and sorts again.
 */
#include "NuendoSuggest.h"

#include "DirectoryEntry.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

#include <dirent.h>

namespace caddora::exporting::NuendoSuggest {

namespace {

namespace Entry = core::DirectoryEntry;

// Lists one folder: matching regular files into found, sub-folders onto pending. Hidden
// entries are skipped and not entered; an unreadable folder gives nothing.
void listFolder(const QString &folder, const QSet<QString> &extensions,
                std::vector<QString> &pending, QStringList &found)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    // Closes the handle on every way out of the loop.
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    // cleanPath keeps the slash only for "/", so only the root needs no added separator.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    while (const dirent *entry = ::readdir(dir)) {
        // This also skips "." and "..", which would otherwise be pushed and listed again and
        // again.
        if (entry->d_name[0] == '.')
            continue;
        const Entry::Kind kind = Entry::kindOf(::dirfd(dir), *entry);
        if (kind == Entry::Kind::Folder) {
            pending.push_back(prefix + QFile::decodeName(entry->d_name));
        } else if (kind == Entry::Kind::RegularFile) {
            QString path = prefix + QFile::decodeName(entry->d_name);
            if (extensions.contains(extension(path)))
                found.append(std::move(path));
        }
    }
}

// Code point order: UTF-16 order but for the surrogates, which stand for code points above
// every unit from U+E000 to U+FFFF.
char32_t orderUnit(char16_t u)
{
    // Surrogates 0xD800–0xDFFF move up to 0xF800–0xFFFF, and 0xE000–0xFFFF move down to
    // 0xD800–0xF7FF. A surrogate pair thus sorts after every BMP character.
    if (u >= 0xD800 && u < 0xE000)
        return char32_t(u) + 0x2000;
    if (u >= 0xE000)
        return char32_t(u) - 0x800;
    return u;
}

bool codePointLess(QStringView a, QStringView b)
{
    const auto [at, bt] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // If b runs out first, the two are equal or b is a prefix of a. If a runs out first, a is a
    // proper prefix of b.
    if (bt == b.end())
        return false;
    if (at == a.end())
        return true;
    return orderUnit(at->unicode()) < orderUnit(bt->unicode());
}

bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Sorted by path in code point order of the composed form, whatever form the disk holds.
void sortByPath(QStringList &paths)
{
    struct Keyed
    {
        QString key;
        QString path;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(paths.size()));
    for (QString &path : paths) {
        // NFC leaves ASCII text unchanged, so normalization is skipped for it.
        QString key = isAscii(path) ? path : path.normalized(QString::NormalizationForm_C);
        keyed.push_back({std::move(key), std::move(path)});
    }
    // std::sort is not stable, so paths with equal keys end in no set order.
    std::sort(keyed.begin(), keyed.end(),
              [](const Keyed &a, const Keyed &b) { return codePointLess(a.key, b.key); });
    for (qsizetype i = 0; i < paths.size(); ++i)
        paths[i] = std::move(keyed[size_t(i)].path);
}

QStringList scanFolder(const QString &folder, const QSet<QString> &extensions)
{
    QStringList found;
    if (folder.isEmpty())
        return found;
    std::vector<QString> pending{QDir::cleanPath(folder)};
    while (!pending.empty()) {
        const QString next = std::move(pending.back());
        pending.pop_back();
        listFolder(next, extensions, pending, found);
    }
    sortByPath(found);
    return found;
}

} // namespace

QStringList scanAudioFiles(const QString &folder)
{
    return scanFolder(folder, audioExtensions());
}

QStringList scanVideoFiles(const QString &folder)
{
    return scanFolder(folder, videoExtensions());
}

QStringList scanAudioFiles(const QString &mediaDir, const QStringList &extraDirs)
{
    QStringList files = scanAudioFiles(mediaDir);
    QSet<QString> seen(files.begin(), files.end());
    const QString media = QDir::cleanPath(mediaDir);
    for (const QString &extra : extraDirs) {
        // A repeat of the media folder is skipped outright. Other overlaps, such as an extra
        // folder inside it, give the same path texts, which seen drops.
        if (QDir::cleanPath(extra) == media)
            continue;
        for (const QString &file : scanAudioFiles(extra)) {
            const qsizetype before = seen.size();
            seen.insert(file);
            if (seen.size() > before)
                files.append(file);
        }
    }
    // Files from the extra folders were appended after the media folder's, so the whole list is
    // sorted again.
    sortByPath(files);
    return files;
}

} // namespace caddora::exporting::NuendoSuggest
