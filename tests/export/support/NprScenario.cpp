#include "NprScenario.h"

#include "ConvertTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace caddora::test {

namespace {

struct PlannedFile
{
    qint64 lengthMs = 0;
    qint64 timelineStartMs = 0; // where the file's first sample lies on the project timeline
};

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

bool makePicture(const QString &path, qint64 lengthMs, double fps)
{
    const QString source = QStringLiteral("testsrc=size=64x36:rate=%1:duration=%2")
                               .arg(QString::number(fps, 'f', 3), seconds(lengthMs));
    return generateMedia({"-f", "lavfi", "-i", source, "-an", "-c:v", "mpeg4", "-q:v", "10",
                          path});
}

bool makeWav(const QString &path, qint64 lengthMs, qint64 timelineStartMs, qint64 sampleRate)
{
    const QString source = QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2")
                               .arg(sampleRate)
                               .arg(seconds(lengthMs));
    const qint64 reference = std::max<qint64>(0, timelineStartMs) * sampleRate / 1000;
    return generateMedia({"-f", "lavfi", "-i", source, "-c:a", "pcm_s24le", "-write_bext", "1",
                          "-metadata", QStringLiteral("time_reference=%1").arg(reference), path});
}

void plan(QMap<QString, PlannedFile> &files, const QString &name, qint64 lengthMs,
          qint64 timelineStartMs)
{
    if (name.isEmpty())
        return;
    auto it = files.find(name);
    if (it == files.end())
        files.insert(name, PlannedFile{lengthMs, timelineStartMs});
    else
        it->lengthMs = std::max(it->lengthMs, lengthMs);
}

} // namespace

NprScenario::NprScenario(const QByteArray &json)
    : m_json(json)
    , m_fixture(service::NprFixture::read(fixtureBytes(json)))
{}

QByteArray NprScenario::fixtureBytes(const QByteArray &json)
{
    return QByteArray(service::NprFixture::header) + '\n' + json;
}

bool NprScenario::writeProject(const QString &path, const QByteArray &json)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(fixtureBytes(json)) == fixtureBytes(json).size() && file.flush();
}

bool NprScenario::writeProject(const QString &path) const
{
    return writeProject(path, m_json);
}

QStringList NprScenario::createMedia(const QString &folder) const
{
    QMap<QString, PlannedFile> pictures;
    for (const auto &picture : m_fixture.pictures)
        plan(pictures, picture.file, picture.inMs + picture.endMs - picture.startMs,
             picture.startMs - picture.inMs);
    QMap<QString, PlannedFile> wavs;
    for (const auto &event : m_fixture.audio)
        plan(wavs, event.file, event.inMs + event.endMs - event.startMs,
             event.startMs - event.inMs);
    for (const auto &marker : m_fixture.markers) {
        if (marker.type != u"range" || !marker.endMs)
            continue;
        const bool covered = std::any_of(m_fixture.audio.begin(), m_fixture.audio.end(),
                                         [&](const auto &event) {
                                             return event.startMs < *marker.endMs &&
                                                    marker.startMs < event.endMs;
                                         });
        if (!covered) {
            QString name = marker.name;
            name.replace(u'/', u'-');
            plan(wavs, name + QStringLiteral(".wav"), *marker.endMs - marker.startMs,
                 marker.startMs);
        }
    }

    if (!QDir().mkpath(folder))
        return {};
    const QDir dir(folder);
    QStringList made;
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        if (!makePicture(dir.filePath(it.key()), it->lengthMs, m_fixture.frameRate))
            return {};
        made << it.key();
    }
    for (auto it = wavs.cbegin(); it != wavs.cend(); ++it) {
        if (!makeWav(dir.filePath(it.key()), it->lengthMs, it->timelineStartMs,
                     m_fixture.sampleRate))
            return {};
        made << it.key();
    }
    return made;
}

} // namespace caddora::test
