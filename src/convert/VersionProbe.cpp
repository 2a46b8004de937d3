/*
 * Runs a binary with -version and reports the first line it printed: the constructor wires a
 * time-out and the child's end to finish, start launches both, and finish fills the answer, marks
 * the probe answered and emits answered.
 */
#include "VersionProbe.h"

#include "ChildProcess.h"

#include <QStringDecoder>

namespace caddora::convert {

namespace {

std::optional<QString> firstLineOfUtf8(const QByteArray &bytes)
{
    // Stateless decoding flags any invalid byte, so such output gives no answer rather than
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    // Only \n splits, so a \r before it stays in the line; blank lines are skipped.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.first();
}

} // namespace

VersionProbe::VersionProbe(const QString &binary, std::chrono::milliseconds timeout,
                           QObject *parent)
    : QObject(parent)
    , m_child(new ChildProcess(binary, QStringList(QStringLiteral("-version")), this))
{
    QProcess &process = m_child->process();
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(timeout);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        m_child->process().kill();
    });
    connect(m_child, &ChildProcess::endedNow, this, &VersionProbe::finish);
}

VersionProbe::~VersionProbe() = default;

void VersionProbe::start()
{
    m_child->start();
    // finish may already have run inside start; then no watchdog is started.
    if (!m_answered)
        m_watchdog.start();
}

void VersionProbe::finish()
{
    m_watchdog.stop();
    if (!m_child->failedToStart() && !m_timedOut && m_child->exitCode() == 0)
        m_answer = firstLineOfUtf8(m_child->process().readAllStandardOutput());
    m_answered = true;
    Q_EMIT answered();
}

} // namespace caddora::convert
