#include "DetectedVersion.h"

#include "FFmpegLocator.h"

#include <QPointer>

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
    m_pause.stop();
    const quint64 generation = ++m_generation;
    const std::optional<QString> binary = m_effectiveFFmpeg();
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

QCoro::Task<> DetectedVersion::probe(QString binary, quint64 generation)
{
    QPointer<DetectedVersion> self(this);
    ++m_probesRunning;
    Q_EMIT changed();
    // Never fails; ends by the version probe's own time-out at the latest.
    const std::optional<QString> found = co_await convert::FFmpegLocator::version(binary);
    if (!self)
        co_return;
    --m_probesRunning;
    if (generation == m_generation)
        m_version = found;
    Q_EMIT changed();
}

} // namespace caddora::app
