#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace caddora::app {

// The first line of the effective ffmpeg's "-version" output, as the settings form shows it.
// Only the newest probe's answer counts: one started earlier that finishes later is dropped, so
// the version always describes the binary that the lookup names now.
class DetectedVersion : public QObject
{
    Q_OBJECT
public:
    using Lookup = std::function<std::optional<QString>()>;

    DetectedVersion(Lookup effectiveFFmpeg, std::chrono::milliseconds pause,
                    QObject *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &version() const { return m_version; }
    [[nodiscard]] int probesRunning() const { return m_probesRunning; }

    // Probes the effective ffmpeg now; none at once when there is no ffmpeg.
    void refresh();
    // Probes once the calls have paused for a moment (a path being typed).
    void refreshAfterPause();

Q_SIGNALS:
    void changed();

private:
    void probe(const QString &binary, quint64 generation);

    Lookup m_effectiveFFmpeg;
    QTimer m_pause;
    quint64 m_generation = 0;
    int m_probesRunning = 0;
    std::optional<QString> m_version;
};

} // namespace caddora::app
