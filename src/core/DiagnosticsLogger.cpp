#include "DiagnosticsLogger.h"

#include "BuildConfig.h"
#include "Graphemes.h"
#include "UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringBuilder>
#include <QStringDecoder>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caddora::core {

namespace {

constexpr qint64 kTailBytes = DiagnosticsLogger::rotationSize;
const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Read for every line, so that switching the log off silences it at once.
bool switchedOn()
{
    return UserDefaults::standard().boolValue(QStringLiteral("caddoraDiag"));
}

constexpr std::array<QLatin1StringView, 12> kSecretNames = {
    QLatin1StringView("token"),        QLatin1StringView("key"),
    QLatin1StringView("apikey"),       QLatin1StringView("api_key"),
    QLatin1StringView("access_token"), QLatin1StringView("refresh_token"),
    QLatin1StringView("session_id"),   QLatin1StringView("client_key"),
    QLatin1StringView("signature"),    QLatin1StringView("sig"),
    QLatin1StringView("password"),     QLatin1StringView("authorization"),
};

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The listed name a query parameter's name lower-cases to, if any. ASCII names (nearly all)
// are compared without allocating; others go through full Unicode lower-casing, where
// case-insensitive comparison would fold more than lower-casing does.
std::optional<QLatin1StringView> secretName(QStringView name)
{
    if (isAscii(name)) {
        for (QLatin1StringView listed : kSecretNames) {
            if (name.compare(listed, Qt::CaseInsensitive) == 0)
                return listed;
        }
        return std::nullopt;
    }
    const QString lower = name.toString().toLower();
    for (QLatin1StringView listed : kSecretNames) {
        if (lower == listed)
            return listed;
    }
    return std::nullopt;
}

void writeDigits(char *out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "yyyy-MM-dd HH:mm:ss" of a broken-down time, into 19 characters.
void formatDateTime(char *out, const std::tm &t)
{
    writeDigits(out, t.tm_year + 1900, 4);
    out[4] = '-';
    writeDigits(out + 5, t.tm_mon + 1, 2);
    out[7] = '-';
    writeDigits(out + 8, t.tm_mday, 2);
    out[10] = ' ';
    writeDigits(out + 11, t.tm_hour, 2);
    out[13] = ':';
    writeDigits(out + 14, t.tm_min, 2);
    out[16] = ':';
    writeDigits(out + 17, t.tm_sec, 2);
}

// The local time as "yyyy-MM-dd HH:mm:ss.SSS". The date and time part is converted once per
// second and thread, since the time zone lookup is the costly part of a line.
QLatin1StringView localTimestamp()
{
    struct Cache
    {
        std::time_t second = -1;
        char text[23];
    };
    thread_local Cache cache;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cache.second) {
        std::tm local{};
        ::localtime_r(&now.tv_sec, &local);
        formatDateTime(cache.text, local);
        cache.text[19] = '.';
        cache.second = now.tv_sec;
    }
    writeDigits(cache.text + 20, int(now.tv_nsec / 1000000), 3);
    return QLatin1StringView(cache.text, 23);
}

QString utcTimestamp()
{
    // The same clock as the lines' stamps: time() may read a coarser clock that lags behind it.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    char text[19];
    formatDateTime(text, utc);
    return QLatin1StringView(text, 19) % QLatin1StringView(" +0000");
}

void appendQuery(QString &out, QStringView query)
{
    bool first = true;
    for (QStringView piece : query.tokenize(QChar(u'&'), Qt::SkipEmptyParts)) {
        if (!first)
            out.append(QLatin1Char('&'));
        first = false;
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        const QStringView name = equals < 0 ? piece : piece.first(equals);
        if (const auto listed = secretName(name))
            out.append(*listed).append(QLatin1StringView("=[redacted]"));
        else
            out.append(piece);
    }
}

void appendWithQueryRedacted(QString &out, QStringView message)
{
    const qsizetype question = message.indexOf(QLatin1Char('?'));
    if (question < 0) {
        out.append(message);
        return;
    }
    out.append(message.first(question + 1));
    appendQuery(out, message.sliced(question + 1));
}

// Appends the message cut to its limit and with secret query values replaced.
void appendRedacted(QString &out, QStringView message)
{
    // The limit counts user-perceived characters; no more UTF-16 units than that is always in.
    if (message.size() > DiagnosticsLogger::messageLimit) {
        const QString whole = message.toString();
        const QString kept = Graphemes::left(whole, DiagnosticsLogger::messageLimit);
        if (kept.size() < whole.size()) {
            appendWithQueryRedacted(out, QString(kept % QChar(0x2026)));
            return;
        }
    }
    appendWithQueryRedacted(out, message);
}

// Characters that could end a line or hide text in a viewer: the control characters (C0, DEL,
// C1), the Unicode line and paragraph separators, and the bidirectional embeddings, overrides
// and isolates, which turn the rest of a line around.
bool needsEscape(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendEscaped(QString &out, char16_t c)
{
    switch (c) {
    case u'\n':
        out.append(QLatin1StringView("\\n"));
        return;
    case u'\r':
        out.append(QLatin1StringView("\\r"));
        return;
    case u'\t':
        out.append(QLatin1StringView("\\t"));
        return;
    case 0:
        out.append(QLatin1StringView("\\0"));
        return;
    default:
        out.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
    }
}

// Escapes, from position from on, whatever could forge a line of its own: every logged value
// stays on its line.
void escapeFrom(QString &line, qsizetype from)
{
    const QStringView tail = QStringView(line).sliced(from);
    const auto first = std::find_if(tail.begin(), tail.end(),
                                    [](QChar c) { return needsEscape(c.unicode()); });
    if (first == tail.end())
        return;
    QString escaped;
    escaped.reserve(tail.size() + 16);
    for (QChar c : tail) {
        if (needsEscape(c.unicode()))
            appendEscaped(escaped, c.unicode());
        else
            escaped.append(c);
    }
    line.truncate(from);
    line.append(escaped);
}

void formatLine(QString &line, QStringView category, QStringView message)
{
    line.resize(0); // keeps the capacity
    line.append(localTimestamp()).append(QLatin1StringView(" ["));
    const qsizetype categoryAt = line.size();
    line.append(category);
    escapeFrom(line, categoryAt);
    line.append(QLatin1StringView("] "));
    const qsizetype messageAt = line.size();
    appendRedacted(line, message);
    escapeFrom(line, messageAt);
    line.append(QLatin1Char('\n'));
}

// One line as UTF-8, built in storage that each thread reuses: no allocation on the caller's
// side once the storage has grown to the longest line.
QByteArrayView formatLineUtf8(QStringView category, QStringView message)
{
    thread_local QString line;
    thread_local QByteArray bytes;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    formatLine(line, category, message);
    bytes.resize(encoder.requiredSpace(line.size()));
    const char *end = encoder.appendToBuffer(bytes.data(), line);
    return QByteArrayView(bytes.constData(), end - bytes.constData());
}

// The bytes of a rotated file worth showing: the whole file when it is no larger than the tail
// size, otherwise the last complete lines within the tail size, so that a cut inside a
// multi-byte character does not make the whole tail undecodable.
QByteArray readTail(QFile &file)
{
    const qint64 length = file.size();
    if (length <= kTailBytes)
        return file.readAll();
    // Start one byte early: a line feed right before the cut means the cut is at a line start.
    if (!file.seek(length - kTailBytes - 1))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype lineFeed = bytes.indexOf('\n');
    return lineFeed < 0 ? QByteArray() : bytes.mid(lineFeed + 1);
}

} // namespace

// The serial queue: one thread that takes the handed-over work in batches. Callers copy their
// line into a byte buffer that is swapped with the thread's, so neither side allocates per line
// and memory is never freed on another thread than the one that took it.
class DiagnosticsLogger::Worker
{
public:
    enum class Kind : quint8 { Line, FinalLine, Start, Stop, Job };

    explicit Worker(QString directory)
        : m_directory(std::move(directory))
        , m_filePath(m_directory + QStringLiteral("/caddora-debug.log"))
        , m_nativeFilePath(QFile::encodeName(m_filePath))
        , m_thread([this] { run(); })
    {}

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void enqueue(Kind kind, QByteArrayView line = {}, std::function<void()> job = {})
    {
        bool wasEmpty = false;
        {
            std::lock_guard lock(m_mutex);
            wasEmpty = m_pending.empty();
            m_pending.push_back(Item{kind, m_pendingBytes.size(), line.size(), std::move(job)});
            m_pendingBytes.append(line);
        }
        if (wasEmpty)
            m_wake.notify_one();
    }

    // Runs the job on the queue after everything handed over before it, and waits for it.
    void runSync(std::function<void()> job)
    {
        Q_ASSERT_X(std::this_thread::get_id() != m_thread.get_id(), "DiagnosticsLogger",
                   "waiting for the queue from the queue itself");
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        enqueue(Kind::Job, {}, [&] {
            job();
            done.set_value();
        });
        finished.wait();
    }

    [[nodiscard]] const QString &directory() const { return m_directory; }
    [[nodiscard]] const QString &filePath() const { return m_filePath; }
    // Only on the queue.
    [[nodiscard]] const QList<QByteArray> &lines() const { return m_buffer; }

private:
    struct Item
    {
        Kind kind;
        qsizetype offset; // of the line in the batch's bytes
        qsizetype size;
        std::function<void()> job;
    };

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "caddora-log");
        std::vector<Item> batch;
        QByteArray bytes;
        for (;;) {
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_pending.empty() || m_quit; });
                if (m_pending.empty())
                    return;
                batch.swap(m_pending);
                bytes.swap(m_pendingBytes);
            }
            for (Item &item : batch)
                process(item, QByteArrayView(bytes).sliced(item.offset, item.size));
            batch.clear();
            if (bytes.capacity() > 1024 * 1024)
                bytes = QByteArray(); // let a burst's storage go
            bytes.resize(0);
            writeOut();
            m_fileSize.reset(); // read anew for the next batch, in case others touched the file
            std::fflush(stdout);
        }
    }

    void process(Item &item, QByteArrayView line)
    {
        switch (item.kind) {
        case Kind::Line:
            appendToBuffer(line);
            rotateIfNeeded();
            write(line);
            break;
        case Kind::FinalLine:
            write(line);
            break;
        case Kind::Start:
            start();
            break;
        case Kind::Stop:
            closeFile();
            break;
        case Kind::Job:
            writeOut();
            item.job();
            break;
        }
    }

    void appendToBuffer(QByteArrayView line)
    {
        m_buffer.append(line.toByteArray());
        if (m_buffer.size() > bufferLimit)
            m_buffer.remove(0, m_buffer.size() - bufferLimit);
    }

    // To the file when it is open, and always to standard output. File bytes are collected and
    // written once per batch; the tracked size stands in for the file's size meanwhile.
    void write(QByteArrayView line)
    {
        if (m_file.isOpen()) {
            m_unwritten.append(line);
            if (m_fileSize)
                *m_fileSize += line.size();
            if (m_unwritten.size() >= 64 * 1024)
                writeOut();
        }
        std::fwrite(line.data(), 1, size_t(line.size()), stdout);
    }

    // Write failures are ignored; the size is then read from the disk again.
    void writeOut()
    {
        if (m_unwritten.isEmpty())
            return;
        if (m_file.write(m_unwritten) != m_unwritten.size())
            m_fileSize.reset();
        m_unwritten.resize(0);
    }

    // Opens the log file at its end, creating it when missing; the handle stays closed on failure.
    void openFile()
    {
        m_file.setFileName(m_filePath);
        // The log names files and accounts: its owner alone may read it.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                        ownerOnly))
            m_file.setPermissions(ownerOnly);
    }

    void closeFile()
    {
        if (!m_file.isOpen())
            return;
        writeOut();
        ::fsync(m_file.handle());
        m_file.close();
    }

    void start()
    {
        if (m_file.isOpen())
            return;
        QDir().mkpath(m_directory);
        openFile();
        // Written here rather than queued behind later work, so it opens the session's lines
        // and a flush after starting includes it.
        if (!switchedOn())
            return;
        const QByteArrayView line = formatLineUtf8(
            u"diagnostics", QString(QStringLiteral("session started — ") + environmentLine()));
        Item item{Kind::Line, 0, line.size(), {}};
        process(item, line);
    }

    // The log file's size including lines not yet written out; nullopt when it cannot be read.
    std::optional<qint64> fileSize()
    {
        if (!m_fileSize) {
            struct stat info;
            if (::stat(m_nativeFilePath.constData(), &info) != 0)
                return std::nullopt;
            m_fileSize = qint64(info.st_size) + m_unwritten.size();
        }
        return m_fileSize;
    }

    void rotateIfNeeded()
    {
        const std::optional<qint64> size = fileSize();
        if (!size || *size < rotationSize)
            return;
        closeFile();
        const QString first = m_filePath + QStringLiteral(".1");
        const QString second = m_filePath + QStringLiteral(".2");
        QFile::remove(second);
        if (QFile::exists(first))
            QFile::rename(first, second);
        QFile::rename(m_filePath, first);
        QFile fresh(m_filePath);
        if (fresh.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
            fresh.close();
        openFile();
        m_fileSize.reset();
    }

    const QString m_directory;
    const QString m_filePath;
    const QByteArray m_nativeFilePath;
    // Touched only on the queue.
    QList<QByteArray> m_buffer;
    QFile m_file;
    QByteArray m_unwritten;
    std::optional<qint64> m_fileSize;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Item> m_pending;
    QByteArray m_pendingBytes;
    bool m_quit = false;
    // Last, so that everything above exists before the thread starts.
    std::thread m_thread;
};

DiagnosticsLogger &DiagnosticsLogger::shared()
{
    static DiagnosticsLogger *instance = new DiagnosticsLogger; // lives until the process ends
    return *instance;
}

DiagnosticsLogger::DiagnosticsLogger()
    : m_worker(std::make_unique<Worker>(
          QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
          QStringLiteral("/Caddora/Logs")))
{}

DiagnosticsLogger::~DiagnosticsLogger() = default;

void DiagnosticsLogger::log(const QString &category, const QString &message)
{
    if (!switchedOn())
        return;
    m_worker->enqueue(Worker::Kind::Line, formatLineUtf8(category, message));
}

void DiagnosticsLogger::finalLog(const QString &category, const QString &message)
{
    m_worker->enqueue(Worker::Kind::FinalLine, formatLineUtf8(category, message));
}

void DiagnosticsLogger::startIfEnabled()
{
    if (!switchedOn())
        return;
    m_worker->enqueue(Worker::Kind::Start);
}

void DiagnosticsLogger::stop()
{
    m_worker->enqueue(Worker::Kind::Stop);
}

QString DiagnosticsLogger::logDirectoryURL() const
{
    return m_worker->directory();
}

QString DiagnosticsLogger::logFileURL() const
{
    return m_worker->filePath();
}

QStringList DiagnosticsLogger::buffer()
{
    QList<QByteArray> bytes;
    m_worker->runSync([&] { bytes = m_worker->lines(); });
    QStringList lines;
    lines.reserve(bytes.size());
    for (const QByteArray &line : bytes)
        lines.append(QString::fromUtf8(line));
    return lines;
}

void DiagnosticsLogger::flush()
{
    m_worker->runSync([] {});
    std::fflush(stdout);
}

QString DiagnosticsLogger::previousSessionTail() const
{
    for (const char *suffix : {".1", ".2"}) {
        QFile file(m_worker->filePath() + QLatin1StringView(suffix));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = readTail(file);
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes);
        if (!decoder.hasError() && !text.isEmpty())
            return text;
    }
    return {};
}

bool DiagnosticsLogger::exportTXT(const QString &destinationPath)
{
    QByteArray text;
    m_worker->runSync([&] {
        QString head = QStringLiteral("Caddora Log — ") + utcTimestamp() + u'\n';
        head += environmentLine() + u'\n';
        head += QString(60, u'=') + QStringLiteral("\n\n");
        if (const QString tail = previousSessionTail(); !tail.isEmpty()) {
            head += QStringLiteral("--- Earlier session (last %1 KB of previous logs, may be "
                                   "truncated) ---\n\n")
                        .arg(rotationSize / 1024);
            head += tail + u'\n';
        }
        head += QStringLiteral("--- Current session (last %1 lines, may be truncated) ---\n\n")
                    .arg(bufferLimit);
        text = head.toUtf8();
        for (const QByteArray &line : m_worker->lines())
            text += line;
    });

    QSaveFile file(destinationPath);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerOnly))
        return false;
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

QString DiagnosticsLogger::oneLine(const QString &text)
{
    QString line = text;
    escapeFrom(line, 0);
    return line;
}

QString DiagnosticsLogger::redact(const QString &message)
{
    if (message.size() <= messageLimit && !message.contains(QLatin1Char('?')))
        return message;
    QString result;
    appendRedacted(result, message);
    return result;
}

QString DiagnosticsLogger::environmentLine()
{
    static const QString line =
        QStringLiteral("app=%1 %2 (%3)  os=%4")
            .arg(QLatin1StringView(build::appName), QLatin1StringView(build::appVersion),
                 QString::number(build::appBuild), QSysInfo::prettyProductName());
    return line;
}

} // namespace caddora::core
