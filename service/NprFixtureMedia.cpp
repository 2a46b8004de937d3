/*
 * Makes the media files that a fixture project refers to, using the ffmpeg executable found on the
 * search path. create() first plans one entry per distinct file name in two name-sorted maps, one
 * for pictures and one for WAVs. It then writes the pictures and then the WAVs, giving each the
 * sync instants converted to times inside that file. It stops with an empty list at the first
 * failure. makeDemo writes a project embedded in the Qt resources into the folder and runs
 * create() on the same bytes.
 */
#include "NprFixtureMedia.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace caddora::service::NprFixtureMedia {

namespace {

struct PlannedFile
{
    qint64 lengthMs = 0;
    // This is the event's timeline start minus its in point, so it can be negative; makeWav clamps
    // it to 0.
    qint64 timelineStartMs = 0; // where the file's first sample lies on the project timeline
};

// Formats milliseconds as seconds with three decimals: 1500 gives "1.500".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// Returns false when ffmpeg is not found, runs longer than 60 s, crashes or exits non-zero. "-y"
// overwrites existing files, "-nostdin" prevents prompts, and error output is forwarded to this
// process.
bool runFFmpeg(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty())
        return false;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(program, QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                      QStringLiteral("-nostdin"), QStringLiteral("-y")} +
                              arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// The sync instants that fall inside a file, in ms from its start.
QList<qint64> syncInside(const QList<qint64> &syncMs, const PlannedFile &file)
{
    QList<qint64> inside;
    for (const qint64 at : syncMs) {
        // The interval is half-open: an instant exactly at the file's end is outside it.
        if (at >= file.timelineStartMs && at < file.timelineStartMs + file.lengthMs)
            inside.append(at - file.timelineStartMs);
    }
    return inside;
}

// A test pattern, white for one frame at each sync instant.
bool makePicture(const QString &path, qint64 lengthMs, double fps, const QList<qint64> &flashesMs)
{
    QString source = QStringLiteral("testsrc=size=64x36:rate=%1:duration=%2")
                         .arg(QString::number(fps, 'f', 3), seconds(lengthMs));
    if (!flashesMs.isEmpty()) {
        QStringList frames;
        for (const qint64 at : flashesMs)
            frames << QStringLiteral("eq(n,%1)").arg(std::llround(double(at) * fps / 1000.0));
        source += QStringLiteral(",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='%1'")
                      .arg(frames.join(u'+'));
    }
    return runFFmpeg({"-f", "lavfi", "-i", source, "-an", "-c:v", "mpeg4", "-q:v", "10", path});
}

// A 1 kHz tone; with sync instants, a quiet 440 Hz bed with a loud 1 kHz beep of one frame at
// each of them.
QString wavSource(qint64 lengthMs, qint64 sampleRate, double fps, const QList<qint64> &beepsMs)
{
    if (beepsMs.isEmpty())
        return QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2")
            .arg(sampleRate)
            .arg(seconds(lengthMs));
    QStringList beeps;
    for (const qint64 at : beepsMs)
        beeps << QStringLiteral("between(t,%1,%2)")
                     .arg(seconds(at),
                          QString::number((double(at) + 1000.0 / fps) / 1000.0, 'f', 6));
    return QStringLiteral("aevalsrc=exprs='0.03*sin(2*PI*440*t)+0.7*sin(2*PI*1000*t)*(%1)'"
                          ":s=%2:d=%3")
        .arg(beeps.join(u'+'))
        .arg(sampleRate)
        .arg(seconds(lengthMs));
}

bool makeWav(const QString &path, qint64 lengthMs, qint64 timelineStartMs, qint64 sampleRate,
             double fps, const QList<qint64> &beepsMs)
{
    const QString source = wavSource(lengthMs, sampleRate, fps, beepsMs);
    // The Broadcast Wave time reference is counted in samples from timeline zero: a start at 2000
    // ms at 48000 Hz gives 96000.
    const qint64 reference = std::max<qint64>(0, timelineStartMs) * sampleRate / 1000;
    return runFFmpeg({"-f", "lavfi", "-i", source, "-c:a", "pcm_s24le", "-write_bext", "1",
                      "-metadata", QStringLiteral("time_reference=%1").arg(reference), path});
}

// Empty file names are skipped. The first event naming a file sets its timeline start; later
// events can only lengthen it.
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

QStringList create(const NprFixture &fixture, const QString &folder)
{
    QMap<QString, PlannedFile> pictures;
    // A file must reach from its head to the end of its last use: in 500 with a span of
    // 10000–20000 gives length 10500 starting at 9500.
    for (const auto &picture : fixture.pictures)
        plan(pictures, picture.file, picture.inMs + picture.endMs - picture.startMs,
             picture.startMs - picture.inMs);
    QMap<QString, PlannedFile> wavs;
    for (const auto &event : fixture.audio)
        plan(wavs, event.file, event.inMs + event.endMs - event.startMs,
             event.startMs - event.inMs);
    // Range markers with an end that no audio event overlaps get their own WAV. '/' in the marker
    // name is replaced so that it cannot name a subfolder.
    for (const auto &marker : fixture.markers) {
        if (marker.type != u"range" || !marker.endMs)
            continue;
        const bool covered =
            std::any_of(fixture.audio.begin(), fixture.audio.end(), [&](const auto &event) {
                return event.startMs < *marker.endMs && marker.startMs < event.endMs;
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
    // The maps iterate in name order. On a failure the empty result is returned and files already
    // made stay on disk.
    for (auto it = pictures.cbegin(); it != pictures.cend(); ++it) {
        if (!makePicture(dir.filePath(it.key()), it->lengthMs, fixture.frameRate,
                         syncInside(fixture.syncMs, *it)))
            return {};
        made << it.key();
    }
    for (auto it = wavs.cbegin(); it != wavs.cend(); ++it) {
        if (!makeWav(dir.filePath(it.key()), it->lengthMs, it->timelineStartMs, fixture.sampleRate,
                     fixture.frameRate, syncInside(fixture.syncMs, *it)))
            return {};
        made << it.key();
    }
    return made;
}

QString makeDemo(const QString &folder)
{
    QFile shipped(QStringLiteral(":/caddora-service/demo/demo-reel.npr"));
    if (!shipped.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the demo project is missing from this build\n");
        return {};
    }
    const QByteArray bytes = shipped.readAll();
    const QString project = QDir(folder).filePath(QStringLiteral("Demo Reel.npr"));
    QFile out(project);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(bytes) != bytes.size() || !out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(project));
        return {};
    }
    // The media are planned from the same bytes that were just written as the project.
    if (create(NprFixture::read(bytes), folder).isEmpty()) {
        std::fprintf(stderr, "ffmpeg could not make the demo media (is ffmpeg installed?)\n");
        return {};
    }
    return project;
}

} // namespace caddora::service::NprFixtureMedia
