#pragma once

#include "FFmpegProcess.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QProcess;

namespace caddora::convert {
class StopToken;
}

namespace caddora::exporting {

// Cuts one picture clip with its master audio per range marker into an output folder. The Export
// tab owns one; it lives on the main thread and notifies through changed().
class NuendoRunner : public QObject
{
    Q_OBJECT
public:
    // One picture piece of a marker whose picture is joined from several.
    struct Segment
    {
        QString videoURL; // file path
        qint64 inMs = 0;
        qint64 outMs = 0;
        qint64 durationMs = 0;
    };

    // One marker to export. Times are milliseconds; URLs are file paths.
    struct ExportInput
    {
        QString markerID; // carried for the caller
        QString markerLabel;
        QString outputStem; // the wanted file name without extension; may be empty
        qint64 startMs = 0;
        qint64 endMs = 0;
        QString videoURL;
        qint64 videoInMs = 0;
        qint64 videoOutMs = 0;
        std::optional<QString> audioURL;
        std::optional<qint64> audioStartMs;
        std::optional<qint64> audioDurationMs;
        std::optional<qint64> audioOriginalDurationMs;
        bool snapped = false; // carried for the caller
        QList<Segment> segments;
    };

    struct Output
    {
        QString url;
        qint64 bytes = 0;
    };

    struct ExportOutcome
    {
        qint64 exported = 0;
        QStringList skipped;
        QStringList failed;
        QList<Output> outputs;
        QStringList qcWarnings;
    };

    // What ffmpeg says about a finished clip.
    struct MediaInfo
    {
        bool hasVideo = false;
        bool hasAudio = false;
        std::optional<qint64> durationMs;
        std::optional<double> frameRate; // of the video stream
    };

    enum class Loudness { normalized, silent };

    using Log = std::function<void(const QString &)>;
    using TailCallback = std::function<void(const QStringList &)>;

    // How a stop reaches the child of one of the static operations: the token terminates it and
    // onProcess hands it to whoever may have to kill it. onErrorOutput receives the whole error
    // output of each child that ended, whatever its exit status. With onTail, a child that ended
    // well hands its last error lines to it instead of the log, for the caller to show once it
    // knows whether they are the reason of a failure.
    struct ChildControl
    {
        QPointer<convert::StopToken> stop;
        convert::ProcessCallback onProcess;
        convert::OutputCallback onErrorOutput;
        TailCallback onTail;
    };

    static constexpr std::chrono::milliseconds defaultKillDelay{3000};

    explicit NuendoRunner(QObject *parent = nullptr);
    ~NuendoRunner() override;

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] const QString &progressText() const { return m_progressText; }

    // Exports every input in order; never fails as a whole, every problem ends in the outcome.
    QCoro::Task<ExportOutcome> run(QList<ExportInput> inputs, QString outputDir, bool overwrite,
                                   bool normalize, QString ffmpeg, Log log);
    // Stops a run: the running ffmpeg is terminated (killed after the kill delay), and the
    // marker it worked for and those after it are skipped.
    void cancel();
    // How long a stopped ffmpeg gets to end before it is killed.
    void setKillDelay(std::chrono::milliseconds delay) { m_killDelay = delay; }

    // --- the process layer ---

    static const QSet<QString> &deliveryExtensions();

    // Runs args[0] with the rest as arguments and returns its whole error output. Throws the
    // launch error, or, for a non-zero exit without tolerance, an error whose code is the exit
    // status and whose message is the output's last three lines.
    static QCoro::Task<QString> runCapture(QStringList args, Log log, bool echoLines,
                                           bool tolerateExitCode, ChildControl control = {});
    static QCoro::Task<> runProcess(QStringList args, Log log, ChildControl control = {});
    // Joins the input's picture segments under the audio into output; returns output.
    static QCoro::Task<QString> encodeSegmented(ExportInput input, QString output, QString audio,
                                                QString ffmpeg, Log log, ChildControl control = {});
    // Moves staged to destination; replaces an existing destination only with overwrite.
    static QString publish(const QString &staged, const QString &destination, bool overwrite);
    // Two-pass loudness normalisation in place; audio that measures silent is left alone.
    static QCoro::Task<Loudness> normalizeLoudness(QString file, QString ffmpeg, Log log,
                                                   ChildControl control = {});
    // Never fails: what cannot be learned reads as absent.
    static QCoro::Task<MediaInfo> probeOutput(QString file, QString ffmpeg);
    [[nodiscard]] static MediaInfo parseMediaInfo(const QString &text);
    // The text without spaces and full stops at either end.
    [[nodiscard]] static QString trimSpacesAndDots(const QString &text);
    [[nodiscard]] static QString sanitizedOutputName(const QString &stem,
                                                     const QString &videoExtension);
    // "HH:MM:SS.mmm" for ffmpeg; hours do not wrap.
    [[nodiscard]] static QString timestamp(qint64 ms);

Q_SIGNALS:
    void changed();

private:
    class Run;
    friend class Run;

    void setRunning(bool running);
    void setProgressText(const QString &text);
    [[nodiscard]] ChildControl childControl();
    void killIfStillRunning(const QPointer<QProcess> &process);

    bool m_isRunning = false;
    QString m_progressText;
    bool m_stopRequested = false;
    QPointer<convert::StopToken> m_stop;
    QPointer<QProcess> m_child;
    std::chrono::milliseconds m_killDelay = defaultKillDelay;
};

} // namespace caddora::exporting
