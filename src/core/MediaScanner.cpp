#include "MediaScanner.h"

#include "DirectoryEntry.h"
#include "PartsPool.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include <dirent.h>

namespace caddora::core::MediaScanner {

namespace {

QLocale collationLocale()
{
    // Qt collates the C locale by code point, which ignores numbers and case; a user without a
    // locale still gets the file manager's order, by the language-neutral English rules.
    const QLocale user;
    return user.language() == QLocale::C ? QLocale(QLocale::English) : user;
}

QCollator fileManagerCollator(const QLocale &locale)
{
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

struct Found
{
    QString path;
    qsizetype nameStart;
};

// Up to `capacity` files in the order found. Collation keys are the costly part of the sort, so
// a full run is keyed and sorted on a worker thread while the walk goes on.
class SortedRun
{
public:
    static constexpr size_t capacity = 4096;

    explicit SortedRun(const QLocale &locale)
        : m_locale(locale)
    {
        m_found.reserve(capacity);
    }
    ~SortedRun() { m_done.waitForFinished(); }
    SortedRun(const SortedRun &) = delete;
    SortedRun &operator=(const SortedRun &) = delete;

    [[nodiscard]] bool isFull() const { return m_found.size() == capacity; }
    void add(const QString &path, qsizetype nameStart) { m_found.push_back({path, nameStart}); }
    // Starts keying and sorting; nothing is added afterwards.
    void seal()
    {
        m_done = QtConcurrent::run(&partsPool(), [this] { keyAndSort(); });
    }
    void waitSorted() { m_done.waitForFinished(); }

    [[nodiscard]] const std::vector<size_t> &order() const { return m_order; }
    [[nodiscard]] const QCollatorSortKey &key(size_t index) const { return *m_keys[index]; }
    [[nodiscard]] QString takePath(size_t index) { return std::move(m_found[index].path); }

private:
    void keyAndSort()
    {
        const QCollator collator = fileManagerCollator(m_locale);
        m_keys.resize(m_found.size());
        for (size_t i = 0; i < m_found.size(); ++i) {
            const Found &found = m_found[i];
            // The name is read in place, without a copy.
            m_keys[i].emplace(collator.sortKey(QString::fromRawData(
                found.path.constData() + found.nameStart, found.path.size() - found.nameStart)));
        }
        m_order.resize(m_found.size());
        std::iota(m_order.begin(), m_order.end(), 0);
        std::stable_sort(m_order.begin(), m_order.end(),
                         [this](size_t a, size_t b) { return key(a).compare(key(b)) < 0; });
    }

    const QLocale m_locale;
    std::vector<Found> m_found;
    std::vector<std::optional<QCollatorSortKey>> m_keys;
    std::vector<size_t> m_order;
    QFuture<void> m_done;
};

// Merges sorted runs into one list of paths. Stable: equal names keep the order in which they
// were found, across runs too. Every run but the last is full, so run boundaries fall on
// multiples of the capacity.
QStringList mergeRuns(const std::vector<std::unique_ptr<SortedRun>> &runs)
{
    constexpr size_t capacity = SortedRun::capacity;
    std::vector<size_t> order; // run number * capacity + place in the run
    for (size_t run = 0; run < runs.size(); ++run) {
        runs[run]->waitSorted();
        for (size_t index : runs[run]->order())
            order.push_back(run * capacity + index);
    }
    const auto keyAt = [&runs](size_t at) -> const QCollatorSortKey & {
        return runs[at / capacity]->key(at % capacity);
    };
    const auto before = [&keyAt](size_t a, size_t b) { return keyAt(a).compare(keyAt(b)) < 0; };
    const size_t count = order.size();
    for (size_t width = capacity; width < count; width *= 2) {
        for (size_t begin = 0; begin + width < count; begin += 2 * width)
            std::inplace_merge(order.begin() + begin, order.begin() + begin + width,
                               order.begin() + std::min(begin + 2 * width, count), before);
    }
    QStringList paths;
    paths.reserve(qsizetype(count));
    for (size_t at : order)
        paths.append(runs[at / capacity]->takePath(at % capacity));
    return paths;
}

class Collector
{
public:
    Collector(const std::optional<QSet<QString>> &matching, const QSet<QString> &rejected,
              bool canRepeat)
        : m_matching(matching)
        , m_rejected(rejected)
        , m_canRepeat(canRepeat)
        , m_locale(collationLocale())
    {}

    void keep(const QString &path, qsizetype nameStart);
    void walk(const QString &root);
    [[nodiscard]] QStringList takeSorted();

private:
    [[nodiscard]] bool passes(QStringView name);
    void listFolder(const QString &folder, std::vector<QString> &pending);

    const std::optional<QSet<QString>> &m_matching;
    const QSet<QString> &m_rejected;
    const bool m_canRepeat;
    const QLocale m_locale;
    std::vector<std::unique_ptr<SortedRun>> m_runs;
    QSet<QString> m_taken;
    QString m_extension; // reused, so that testing a name allocates nothing
};

bool Collector::passes(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = dot < 0 ? QStringView() : name.mid(dot + 1);
    m_extension.setUnicode(extension.data(), extension.size());
    m_extension = std::move(m_extension).toLower(); // in place: an unshared buffer is reused
    if (m_matching)
        return m_matching->contains(m_extension);
    return !m_rejected.contains(m_extension);
}

void Collector::keep(const QString &path, qsizetype nameStart)
{
    if (!passes(QStringView(path).mid(nameStart)))
        return;
    // The first occurrence wins: a file dropped alone and inside its folder stays where met first.
    // One dropped item never meets a path twice (links are not followed), so only several do.
    if (m_canRepeat) {
        const qsizetype taken = m_taken.size();
        m_taken.insert(path);
        if (m_taken.size() == taken)
            return;
    }
    if (m_runs.empty() || m_runs.back()->isFull()) {
        if (!m_runs.empty())
            m_runs.back()->seal();
        m_runs.push_back(std::make_unique<SortedRun>(m_locale));
    }
    m_runs.back()->add(path, nameStart);
}

QStringList Collector::takeSorted()
{
    if (!m_runs.empty())
        m_runs.back()->seal();
    return mergeRuns(m_runs);
}

void Collector::walk(const QString &root)
{
    // Nothing inside a "__MACOSX" folder is real, wherever the walk starts.
    if (root.split(QLatin1Char('/')).contains(QLatin1String("__MACOSX")))
        return;
    std::vector<QString> pending{root};
    while (!pending.empty()) {
        const QString folder = std::move(pending.back());
        pending.pop_back();
        listFolder(folder, pending);
    }
}

void Collector::listFolder(const QString &folder, std::vector<QString> &pending)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return; // unreadable or gone: nothing from it
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    const size_t firstSubfolder = pending.size();
    while (const dirent *entry = ::readdir(dir)) {
        // Hidden entries, among them ".DS_Store" and "._" resource forks, and "." and "..".
        if (entry->d_name[0] == '.' || std::strcmp(entry->d_name, "__MACOSX") == 0)
            continue;
        // Anything but a folder counts as a file here, sockets and devices included.
        const DirectoryEntry::Kind kind = DirectoryEntry::kindOf(::dirfd(dir), *entry);
        if (kind == DirectoryEntry::Kind::Skipped)
            continue;
        QString path = prefix + QFile::decodeName(entry->d_name);
        if (kind == DirectoryEntry::Kind::Folder)
            pending.push_back(std::move(path));
        else
            keep(path, prefix.size());
    }
    // Depth first, subfolders in the order they were listed.
    std::reverse(pending.begin() + firstSubfolder, pending.end());
}

} // namespace

const QSet<QString> &mediaExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("mov"), QStringLiteral("mp4"),  QStringLiteral("m4v"),
        QStringLiteral("mkv"), QStringLiteral("avi"),  QStringLiteral("mxf"),
        QStringLiteral("ts"),  QStringLiteral("webm"), QStringLiteral("m4a"),
        QStringLiteral("wav"), QStringLiteral("aif"),  QStringLiteral("aiff"),
        QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("caf"),
    };
    return set;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("wav"),  QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("flac"), QStringLiteral("mp3"), QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("caf"),
        QStringLiteral("au"),   QStringLiteral("mp2"), QStringLiteral("ac3"),
        QStringLiteral("w64"),  QStringLiteral("amb"), QStringLiteral("m4r"),
    };
    return set;
}

const QSet<QString> &anythingJunkExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("txt"),  QStringLiteral("pdf"),   QStringLiteral("doc"),
        QStringLiteral("docx"), QStringLiteral("xls"),   QStringLiteral("xlsx"),
        QStringLiteral("ppt"),  QStringLiteral("pptx"),  QStringLiteral("rtf"),
        QStringLiteral("csv"),  QStringLiteral("zip"),   QStringLiteral("rar"),
        QStringLiteral("7z"),   QStringLiteral("dmg"),   QStringLiteral("pkg"),
        QStringLiteral("tar"),  QStringLiteral("gz"),    QStringLiteral("png"),
        QStringLiteral("jpg"),  QStringLiteral("jpeg"),  QStringLiteral("gif"),
        QStringLiteral("tiff"), QStringLiteral("heic"),  QStringLiteral("bmp"),
        QStringLiteral("svg"),  QStringLiteral("npr"),   QStringLiteral("json"),
        QStringLiteral("xml"),  QStringLiteral("html"),  QStringLiteral("css"),
        QStringLiteral("js"),   QStringLiteral("py"),    QStringLiteral("md"),
        QStringLiteral("app"),  QStringLiteral("pages"), QStringLiteral("numbers"),
        QStringLiteral("key"),  QStringLiteral("exe"),   QStringLiteral("msi"),
    };
    return set;
}

QStringList collect(const QStringList &from, const std::optional<QSet<QString>> &matching,
                    const QSet<QString> &rejected)
{
    Collector collector(matching, rejected, from.size() > 1);
    for (const QString &dropped : from) {
        const QString path = QDir::cleanPath(dropped);
        // Top-level files are kept by extension alone: no name test, no existence test.
        if (QFileInfo(path).isDir())
            collector.walk(path);
        else
            collector.keep(path, path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return collector.takeSorted();
}

QStringList collectZips(const QStringList &from)
{
    return collect(from, QSet<QString>{QStringLiteral("zip")}, {});
}

} // namespace caddora::core::MediaScanner
