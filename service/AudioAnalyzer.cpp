/*
 * Runs the analysis of one stored audio file as a chain of two child processes driven by the event
 * loop. start keeps the callback and launches ffprobe; probeFinished checks for an audio stream
 * and launches ffmpeg; measureFinished turns the probe JSON and the collected ffmpeg log into the
 * analysis object and its text report. Only one QProcess is held at a time in m_process, and it is
 * cleared as each run finishes. Every failure path goes through fail, and both fail and success
 * take the callback out with std::exchange, so the first outcome delivered empties it for any
 * later one.
 */
#include "AudioAnalyzer.h"

#include "AnalysisReport.h"
#include "MeasurementLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace caddora::service {

AudioAnalyzer::AudioAnalyzer(QString filePath, QString displayName, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_displayName(std::move(displayName))
{}

AudioAnalyzer::~AudioAnalyzer()
{
    // Kills a still-running ffprobe or ffmpeg so that the child does not outlive the analyzer.
    stopChild();
}

void AudioAnalyzer::start(std::function<void(const Outcome &)> done)
{
    // Stored before probe() runs, because probe can fail at once when ffprobe is not found, and
    // fail() reads m_done right away.
    m_done = std::move(done);
    probe();
}

void AudioAnalyzer::probe()
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty()) {
        fail(QStringLiteral("ffprobe is not installed on the service."));
        return;
    }
    m_process = new QProcess(this);
    connect(m_process, &QProcess::finished, this, &AudioAnalyzer::probeFinished);
    // Only FailedToStart is reported here; for a process that did start, crashes and nonzero exits
    // arrive through finished and are judged in probeFinished.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("ffprobe could not be started."));
    });
    // -v error limits stderr to real errors, and lastErrorLine takes the last of them. The JSON
    // sections requested match what AnalysisReport reads from Sources::probe.
    m_process->start(ffprobe, {"-v", "error", "-show_program_version", "-print_format", "json",
                               "-show_format", "-show_streams", "-show_chapters", m_filePath});
}

void AudioAnalyzer::probeFinished()
{
    const QByteArray output = m_process->readAllStandardOutput();
    const QByteArray errors = m_process->readAllStandardError();
    // A crash counts as a failure even when the exit code reads 0.
    const bool ok = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    // deleteLater rather than delete, since this slot runs inside the process's own finished
    // signal. m_process is cleared so measure() can start the next child and stopChild ignores
    // this one.
    m_process->deleteLater();
    m_process = nullptr;
    if (!ok) {
        fail(QStringLiteral("ffprobe could not read the file: ") + lastErrorLine(errors));
        return;
    }
    // Output that is not valid JSON yields an empty object, so streams is empty and the file is
    // reported as having no audio stream.
    m_probe = QJsonDocument::fromJson(output).object();
    const QJsonArray streams = m_probe.value("streams").toArray();
    const bool hasAudio = std::any_of(streams.begin(), streams.end(), [](const QJsonValue &s) {
        return s.toObject().value("codec_type").toString() == u"audio";
    });
    if (!hasAudio) {
        fail(QStringLiteral("The file has no audio stream."));
        return;
    }
    measure();
}

void AudioAnalyzer::measure()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        fail(QStringLiteral("ffmpeg is not installed on the service."));
        return;
    }
    // A fresh log for each measuring run. The stderr handler below feeds it in pieces as output
    // arrives.
    m_log = std::make_unique<MeasurementLog>();
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardError, this,
            [this] { m_log->append(m_process->readAllStandardError()); });
    connect(m_process, &QProcess::finished, this, &AudioAnalyzer::measureFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("ffmpeg could not be started."));
    });
    // The null muxer's stdout is discarded; only stderr, where the ebur128 and astats filters
    // print their results, is collected.
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // Only the first audio stream (0:a:0) is measured: ebur128 with sample and true peak gives
    // loudness, and astats with per-channel figures off gives overall levels.
    m_process->start(ffmpeg, {"-nostats", "-nostdin", "-i", m_filePath, "-map", "0:a:0", "-af",
                              "ebur128=peak=sample+true,astats=measure_perchannel=none", "-f",
                              "null", "-"});
}

void AudioAnalyzer::measureFinished()
{
    // Picks up stderr that arrived after the last readyRead, before the log is finished and its
    // figures are read.
    m_log->append(m_process->readAllStandardError());
    m_log->finish();
    const bool ok = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    m_process->deleteLater();
    m_process = nullptr;
    if (!ok) {
        fail(QStringLiteral("ffmpeg could not measure the file: ") +
             lastErrorLine(m_log->lastMessage().toUtf8()));
        return;
    }
    AnalysisReport::Sources sources{m_displayName, m_probe, m_log->figures(), m_log->version(),
                                    QDateTime::currentDateTimeUtc()};
    Outcome outcome;
    outcome.ok = true;
    outcome.analysis = AnalysisReport::analysis(sources);
    outcome.report = AnalysisReport::text(outcome.analysis);
    if (auto done = std::exchange(m_done, nullptr))
        done(outcome);
}

void AudioAnalyzer::fail(const QString &summary)
{
    Outcome outcome;
    outcome.errorSummary = summary;
    if (auto done = std::exchange(m_done, nullptr))
        done(outcome);
}

// The tool's last complete message, without the stored file's path (which is ours, not the
// client's).
QString AudioAnalyzer::lastErrorLine(const QByteArray &output) const
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    QString line = QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last().trimmed());
    // First drops the "path: " prefix that the tools put before a file error, then replaces any
    // other mention of the stored path with the client's name. For example, "<stored path>:
    // Invalid data" becomes "Invalid data".
    line.remove(m_filePath + QStringLiteral(": "));
    line.replace(m_filePath, m_displayName);
    return line.isEmpty() ? QStringLiteral("unknown error") : line;
}

void AudioAnalyzer::stopChild()
{
    if (!m_process)
        return;
    // Disconnects first so that the signals caused by kill do not run the handlers, which would
    // call fail or use m_log during destruction.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Waits at most five seconds for the killed child to end.
        m_process->waitForFinished(5000);
    }
}

} // namespace caddora::service
