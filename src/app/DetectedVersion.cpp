/*
 * Finds the effective ffmpeg through the lookup, probes it with VersionProbe and keeps its answer,
 * emitting changed whenever the version or the count of running probes moves. refresh raises a
 * generation counter, so answers from older probes only lower the running count; refreshAfterPause
 * restarts a single-shot timer, so a run of calls ends in one refresh.
 */
#include "DetectedVersion.h"

#include "FFmpegLocator.h"
#include "VersionProbe.h"

namespace caddora::app {

DetectedVersion::DetectedVersion(Lookup effectiveFFmpeg, std::chrono::milliseconds pause,
                                 QObject *parent)
    : QObject(parent)
    , m_effectiveFFmpeg(std::move(effectiveFFmpeg))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pause);
    connect(&m_pause, &QTimer::timeout, this, &DetectedVersion::refresh);
}

void DetectedVersion::refresh()
{
    // A pending delayed refresh would otherwise probe a second time.
    m_pause.stop();
    const quint64 generation = ++m_generation;
    const std::optional<QString> binary = m_effectiveFFmpeg();
    // Raising the generation first means probes still running can no longer set a version here.
    if (!binary) {
        if (m_version) {
            m_version.reset();
            Q_EMIT changed();
        }
        return;
    }
    probe(*binary, generation);
}

void DetectedVersion::refreshAfterPause()
{
    m_pause.start();
}

// The probe is a child of this object: when the settings form goes away, its probe's process
// ends with it instead of running on unowned.
void DetectedVersion::probe(const QString &binary, quint64 generation)
{
    auto *probe = new convert::VersionProbe(binary, convert::FFmpegLocator::versionTimeout, this);
    connect(probe, &convert::VersionProbe::answered, this, [this, probe, generation] {
        probe->deleteLater();
        --m_probesRunning;
        // Answers from superseded probes are dropped, but changed still fires because the running
        // count fell.
        if (generation == m_generation)
            m_version = probe->answer();
        Q_EMIT changed();
    });
    ++m_probesRunning;
    Q_EMIT changed();
    probe->start();
}

} // namespace caddora::app
