#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QProcess;

namespace caddora::service {

class MeasurementLog;

// Measures one audio file: ffprobe for the container and streams, then one ffmpeg run for
// loudness and levels. Destroying it stops a child that still runs.
class AudioAnalyzer : public QObject
{
    Q_OBJECT
public:
    struct Outcome
    {
        bool ok = false;
        QString errorSummary;
        QJsonObject analysis;
        QString report;
    };

    AudioAnalyzer(QString filePath, QString displayName, QObject *parent = nullptr);
    ~AudioAnalyzer() override;

    // `done` is called once, from the event loop.
    void start(std::function<void(const Outcome &)> done);

private:
    void probe();
    void probeFinished();
    void measure();
    void measureFinished();
    void fail(const QString &summary);
    [[nodiscard]] QString lastErrorLine(const QByteArray &output) const;
    void stopChild();

    QString m_filePath;
    QString m_displayName;
    std::function<void(const Outcome &)> m_done;
    QProcess *m_process = nullptr;
    QJsonObject m_probe;
    std::unique_ptr<MeasurementLog> m_log;
};

} // namespace caddora::service
