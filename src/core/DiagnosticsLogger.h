#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace caddora::core {

// The application's one diagnostics log. Callers on any thread only format the line; all file
// work happens on the logger's own worker thread, in the order of the calls.
class DiagnosticsLogger
{
public:
    static DiagnosticsLogger &shared();

    static constexpr qsizetype bufferLimit = 20000;
    static constexpr qint64 rotationSize = 5 * 1024 * 1024;
    static constexpr qsizetype messageLimit = 4096;

    // Writes one line when the "caddoraDiag" switch is on; does nothing otherwise.
    void log(const QString &category, const QString &message);
    // Writes one line whatever the switch says, to an open file and standard output only.
    void finalLog(const QString &category, const QString &message);
    void startIfEnabled();
    void stop();
    // Writes the export text atomically; false on any failure. Waits for earlier lines.
    [[nodiscard]] bool exportTXT(const QString &destinationPath);

    [[nodiscard]] QString logDirectoryURL() const;
    [[nodiscard]] QString logFileURL() const;

    // The formatted lines of this run kept in memory (waits for earlier lines).
    [[nodiscard]] QStringList buffer();
    // Blocks until every line handed over so far has been written (tests, export).
    void flush();

    [[nodiscard]] static QString redact(const QString &message);
    // The text with whatever could end its line or turn it around written as an escape (a line
    // break as backslash n, U+202E as backslash u202e), as every logged line shows it.
    [[nodiscard]] static QString oneLine(const QString &text);
    [[nodiscard]] static QString environmentLine();

    DiagnosticsLogger(const DiagnosticsLogger &) = delete;
    DiagnosticsLogger &operator=(const DiagnosticsLogger &) = delete;

private:
    DiagnosticsLogger();
    ~DiagnosticsLogger();
    // The tail of the newest rotated file that decodes; runs on the queue.
    [[nodiscard]] QString previousSessionTail() const;

    class Worker;
    std::unique_ptr<Worker> m_worker;
};

} // namespace caddora::core
