/*
 * Reads an uploaded fixture (a header line followed by one JSON object) into an NprFixture and
 * turns it into the engine's answer. answer() checks the header and calls read(), which validates
 * every field through small helpers that throw Invalid. It then picks the body in this order: the
 * "respond" body, the verbatim "answer" text cut from the raw bytes by rawMember, or a JSON answer
 * that derivedAnswer builds from the markers, pictures and audio. Every Invalid thrown while
 * reading is caught in answer() and sent as a 200 reply with ok false and the message as a
 * warning. Times are read by timeAt at the project frame rate, so "frame_rate" is validated before
 * any marker, picture or audio time is read.
 */
#include "NprFixture.h"

#include <QElapsedTimer>
#include <QHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace caddora::service {

namespace {

// Throws instead of returning; [[noreturn]] lets callers such as requiredTime end on it without a
// return value.
[[noreturn]] void invalid(const QString &what)
{
    throw NprFixture::Invalid(what.toStdString());
}

// A missing or null key gives an empty object, so optional sections read the same as empty ones;
// any other non-object throws.
QJsonObject objectAt(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        invalid(QStringLiteral("\"%1\" must be an object").arg(key));
    return value.toObject();
}

// Same rule as objectAt: missing or null gives an empty list, another type throws.
QJsonArray arrayAt(const QJsonObject &parent, const QString &key)
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        invalid(QStringLiteral("\"%1\" must be a list").arg(key));
    return value.toArray();
}

// Missing or null gives the fallback; a number or other non-text throws rather than being
// converted.
QString textAt(const QJsonObject &parent, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        invalid(QStringLiteral("\"%1\" must be text").arg(key));
    return value.toString();
}

// Milliseconds, or timecode read as clock time with frames at the project rate.
std::optional<qint64> timeAt(const QJsonObject &parent, const QString &key, double fps)
{
    // Missing or null gives nullopt, which lets callers choose between a default (value_or) and an
    // error (requiredTime).
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    // Numbers are rounded to the nearest millisecond, so 1000.6 becomes 1001.
    if (value.isDouble())
        return qint64(std::llround(value.toDouble()));
    // Hours may have any number of digits; minutes, seconds and frames take exactly two; ':' or
    // ';' may precede the frames.
    static const QRegularExpression timecode(
        QStringLiteral("^(\\d+):(\\d{2}):(\\d{2})[:;](\\d{2})$"));
    const QRegularExpressionMatch match = timecode.match(value.toString());
    if (!value.isString() || !match.hasMatch())
        invalid(QStringLiteral("\"%1\" must be milliseconds or HH:MM:SS:FF").arg(key));
    const qint64 seconds = match.captured(1).toLongLong() * 3600 +
                           match.captured(2).toLongLong() * 60 + match.captured(3).toLongLong();
    const qint64 frames = match.captured(4).toLongLong();
    // Frame numbers must stay below the rounded-up rate: up to 24 at 25 fps, and up to 29 at 29.97
    // fps.
    if (frames >= std::ceil(fps))
        invalid(QStringLiteral("\"%1\" has more frames than the project rate").arg(key));
    // For example, "00:00:01:12" at 25 fps gives 1000 + round(12 * 1000 / 25) = 1480 ms.
    return seconds * 1000 + qint64(std::llround(double(frames) * 1000 / fps));
}

// Unlike timeAt, a missing or null time throws, naming the key.
qint64 requiredTime(const QJsonObject &parent, const QString &key, double fps)
{
    if (auto ms = timeAt(parent, key, fps))
        return *ms;
    invalid(QStringLiteral("\"%1\" is missing").arg(key));
}

// Moves `at` from the start of a value (string, object, list or scalar) in valid JSON to just
// after it.
void skipValue(QByteArrayView json, qsizetype &at)
{
    // Counts the nesting depth and whether the scan is inside a string. A backslash skips the next
    // byte, so an escaped quote does not end the string.
    int depth = 0;
    bool inString = false;
    for (; at < json.size(); ++at) {
        const char c = json[at];
        if (inString) {
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
                if (depth == 0) {
                    ++at;
                    return;
                }
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            // A bare scalar that is followed directly by '}' or ']' stops there without consuming
            // it, so the caller still sees the closing bracket.
            if (depth == 0)
                return; // a scalar ends at the enclosing object's end
            if (--depth == 0) {
                ++at;
                return;
            }
        } else if (depth == 0 && (c == ',' || QChar::isSpace(uchar(c)))) {
            return;
        }
    }
}

void skipSpace(QByteArrayView json, qsizetype &at)
{
    while (at < json.size() && QChar::isSpace(uchar(json[at])))
        ++at;
}

// The exact text of a top-level member's value (the last one when the key repeats), so that a
// verbatim answer keeps its spelling (1000.0, key order, repeated keys). `json` is known valid.
std::optional<QByteArray> rawMember(QByteArrayView json, QByteArrayView key)
{
    // Walks the root object's members from its first '{'. Each key is skipped as a string and
    // compared as raw text, quotes included. A later match overwrites an earlier one, so a
    // repeated key yields its last value.
    std::optional<QByteArray> found;
    qsizetype at = json.indexOf('{') + 1;
    const QByteArray quotedKey = '"' + key.toByteArray() + '"';
    while (at < json.size()) {
        skipSpace(json, at);
        if (at >= json.size() || json[at] == '}')
            break;
        const qsizetype keyStart = at;
        skipValue(json, at);
        const bool wanted = json.sliced(keyStart, at - keyStart).toByteArray() == quotedKey;
        skipSpace(json, at);
        // The caller has already parsed the bytes as valid JSON, so the byte after the key and any
        // spaces is the colon.
        ++at; // the colon
        skipSpace(json, at);
        const qsizetype valueStart = at;
        skipValue(json, at);
        if (wanted)
            found = json.sliced(valueStart, at - valueStart).toByteArray();
        skipSpace(json, at);
        ++at; // a comma or the closing brace
    }
    return found;
}

// Maps a timeline range, clipped to the picture, into the file's own time. For a picture placed at
// 10000–20000 with in 500 and a marker at 12000–25000: in = 500 + 2000 = 2500, out = 500 + 10000 =
// 10500, duration 8000. A marker that starts before the picture keeps in at the picture's in
// point.
QJsonObject wireSegment(const NprFixture::Picture &picture, qint64 startMs, qint64 endMs)
{
    const qint64 in = picture.inMs + std::max<qint64>(0, startMs - picture.startMs);
    const qint64 out = picture.inMs + (std::min(endMs, picture.endMs) - picture.startMs);
    return QJsonObject{{"video", picture.file},
                       {"in_ms", in},
                       {"out_ms", out},
                       {"duration_ms", out - in}};
}

// The engine's picture fields of a range marker: the one event under it, or its segments; a
// picture that starts after the marker is a head pip (more than 40 ms) or snapped (1 to 40 ms),
// and the picture window then begins at the event.
void addPicture(QJsonObject &marker, const QList<NprFixture::Picture> &pictures, qint64 startMs,
                qint64 endMs)
{
    // Only pictures that overlap the marker by at least 1 ms count; a picture ending exactly where
    // the marker starts is left out.
    QList<NprFixture::Picture> under;
    for (const NprFixture::Picture &picture : pictures) {
        if (std::min(endMs, picture.endMs) - std::max(startMs, picture.startMs) >= 1)
            under.append(picture);
    }
    // stable_sort keeps the fixture's order among pictures that start at the same time.
    std::stable_sort(under.begin(), under.end(),
                     [](const auto &a, const auto &b) { return a.startMs < b.startMs; });
    // segment_count is written even when it is zero, and the status is then "missing".
    marker.insert("segment_count", under.size());
    if (under.isEmpty()) {
        marker.insert("video_status", "missing");
        return;
    }
    const NprFixture::Picture &first = under.front();
    // The gap is negative when the picture starts before the marker; it is then neither snapped
    // nor a pip.
    const qint64 gap = first.startMs - startMs;
    const QJsonObject window = wireSegment(first, startMs, endMs);
    marker.insert("video", first.file);
    marker.insert("video_status", under.size() == 1 ? "matched" : "segments");
    marker.insert("video_in_ms", window.value("in_ms"));
    marker.insert("video_out_ms", window.value("out_ms"));
    // For example, a gap of 30 ms is only marked snapped, while a gap of 120 ms also sets
    // pip_trim_ms 120 and pip_source_offset_ms to the picture's in point.
    marker.insert("snapped", gap >= 1 && gap <= 40);
    if (gap > 40) {
        marker.insert("pip_trim_ms", gap);
        marker.insert("pip_source_offset_ms", first.inMs);
    }
    // A marker that begins inside the picture's leader: the engine finds the pip and starts the
    // picture where the programme does.
    const qint64 programme = first.startMs + first.leaderMs;
    // Runs after the gap rule and overwrites its fields. For a picture at 10000 with a 2000 ms
    // leader and in 0, and a marker at 9000–30000: the programme starts at 12000, video_in_ms is
    // 2000, pip_trim_ms is 3000 (replacing the gap's 1000) and snapped is false.
    if (first.leaderMs > 0 && startMs < programme && programme < endMs) {
        const qint64 in = first.inMs + first.leaderMs;
        marker.insert("video_in_ms", in);
        marker.insert("pip_trim_ms", programme - startMs);
        marker.insert("pip_source_offset_ms", in);
        marker.insert("snapped", false);
    }
    // The per-segment list appears only when more than one picture lies under the marker.
    if (under.size() > 1) {
        QJsonArray segments;
        for (const NprFixture::Picture &picture : under)
            segments.append(wireSegment(picture, startMs, endMs));
        marker.insert("segments", segments);
    }
}

QByteArray notOk(const QString &warning)
{
    return QJsonDocument(QJsonObject{{"ok", false}, {"warnings", QJsonArray{warning}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// Compares only the first line, with a trailing CR removed so CRLF files match. Bytes with no
// newline are compared whole.
bool NprFixture::isFixture(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    QByteArray line = end < 0 ? bytes : bytes.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return line == header;
}

NprFixture NprFixture::read(const QByteArray &bytes)
{
    if (!isFixture(bytes))
        invalid(QStringLiteral("the first line is not \"%1\"").arg(QLatin1String(header)));
    // With no newline, indexOf gives -1 and mid(0) keeps the header itself, which is not JSON, so
    // the next check throws.
    const QByteArray json = bytes.mid(bytes.indexOf('\n') + 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        invalid(QStringLiteral("the fixture is not one JSON object"));
    const QJsonObject root = document.object();

    NprFixture fixture;
    // The value is taken from the raw bytes rather than from the parsed object, so number spelling
    // and key order survive.
    if (root.contains("answer"))
        fixture.verbatimAnswer = rawMember(json, "answer");
    const QJsonObject respond = objectAt(root, "respond");
    if (respond.contains("status")) {
        // A non-number reads as 0, which fails the range check and throws.
        const int status = respond.value("status").toInt();
        if (status < 100 || status > 599)
            invalid(QStringLiteral("\"status\" must be an HTTP status"));
        fixture.respond.status = status;
    }
    if (respond.contains("content_type"))
        fixture.respond.contentType = textAt(respond, "content_type").toUtf8();
    if (respond.contains("body")) {
        // A text body is sent as its UTF-8 bytes; any other JSON value is serialised compactly
        // through a QVariant.
        const QJsonValue body = respond.value("body");
        fixture.respond.body = body.isString()
                                   ? body.toString().toUtf8()
                                   : QJsonDocument::fromVariant(body.toVariant()).toJson(
                                         QJsonDocument::Compact);
    }
    // A missing delay_ms gives 0, meaning no delay.
    fixture.respond.delayMs = respond.value("delay_ms").toInt();

    const QJsonObject project = objectAt(root, "project");
    // A missing "project" section gives 48000 Hz and 25 fps.
    fixture.sampleRate = project.value("sample_rate").toInteger(48000);
    fixture.frameRate = project.value("frame_rate").toDouble(25);
    // The rate must be checked before any time is read, because timeAt divides by it.
    if (!(fixture.frameRate >= 1 && fixture.frameRate <= 120))
        invalid(QStringLiteral("\"frame_rate\" must lie between 1 and 120"));
    fixture.dropFrame = project.value("drop_frame").toBool(false);
    fixture.version = textAt(project, "version", QStringLiteral("13.0.41"));
    const double fps = fixture.frameRate;

    // A list element that is not an object reads as an empty object, and its missing "start" then
    // throws.
    for (const QJsonValue &value : arrayAt(root, "markers")) {
        const QJsonObject json = value.toObject();
        fixture.markers.append(Marker{textAt(json, "name"), textAt(json, "type", "range"),
                                      textAt(json, "track", "Markers"),
                                      requiredTime(json, "start", fps), timeAt(json, "end", fps),
                                      objectAt(json, "override")});
    }
    for (const QJsonValue &value : arrayAt(root, "picture")) {
        const QJsonObject json = value.toObject();
        // "in" and "leader" default to 0, so the file starts playing at its head and has no
        // leader.
        fixture.pictures.append(Picture{
            textAt(json, "file"), requiredTime(json, "start", fps), requiredTime(json, "end", fps),
            timeAt(json, "in", fps).value_or(0), timeAt(json, "leader", fps).value_or(0)});
    }
    for (const QJsonValue &value : arrayAt(root, "audio")) {
        const QJsonObject json = value.toObject();
        const QString file = textAt(json, "file");
        // The event name defaults to the file name without its last extension: "Dialog.take2.wav"
        // gives "Dialog.take2".
        fixture.audio.append(Audio{textAt(json, "track", "MSTR"),
                                   textAt(json, "name", QFileInfo(file).completeBaseName()), file,
                                   requiredTime(json, "start", fps), requiredTime(json, "end", fps),
                                   timeAt(json, "in", fps).value_or(0)});
    }
    for (const QJsonValue &value : arrayAt(root, "sync"))
        fixture.syncMs.append(requiredTime(QJsonObject{{"sync", value}}, "sync", fps));
    for (const QJsonValue &value : arrayAt(root, "warnings"))
        fixture.warnings.append(value.toString());

    // The fallback length is the latest end across markers (their start when they have no end),
    // pictures and audio; it is 0 when all three are empty.
    qint64 end = 0;
    for (const Marker &marker : std::as_const(fixture.markers))
        end = std::max(end, marker.endMs.value_or(marker.startMs));
    for (const Picture &picture : std::as_const(fixture.pictures))
        end = std::max(end, picture.endMs);
    for (const Audio &event : std::as_const(fixture.audio))
        end = std::max(end, event.endMs);
    fixture.lengthMs = timeAt(project, "length", fps).value_or(end);
    return fixture;
}

NprFixture::Answer NprFixture::answer(const QByteArray &upload)
{
    // Any other upload still answers 200, with ok false and a warning, the way the engine answers
    // a file it cannot read.
    if (!isFixture(upload))
        return Answer{200, "application/json", notOk("unsupported project format (stand-in engine)")};
    // The timer starts before read(), so elapsed_s includes the parsing time.
    QElapsedTimer timer;
    timer.start();
    try {
        const NprFixture fixture = read(upload);
        Answer answer;
        // A missing status or content type falls back to a plain 200 JSON reply.
        answer.status = fixture.respond.status.value_or(200);
        answer.contentType = fixture.respond.contentType.value_or("application/json");
        answer.delayMs = fixture.respond.delayMs;
        if (fixture.respond.body)
            answer.body = *fixture.respond.body;
        else if (fixture.verbatimAnswer)
            answer.body = *fixture.verbatimAnswer;
        else
            answer.body = fixture.derivedAnswer(double(timer.nsecsElapsed()) / 1e9,
                                                fixture.respond.delayMs / 1000.0);
        return answer;
    } catch (const Invalid &error) {
        return Answer{200, "application/json",
                      notOk(QStringLiteral("stand-in fixture: ") + QString::fromUtf8(error.what()))};
    }
}

QString NprFixture::timecode(qint64 ms, double fps, bool dropFrame)
{
    // Negative times are clamped to zero.
    ms = std::max<qint64>(ms, 0);
    if (!dropFrame) {
        // Non-drop frames are the fraction of the current second scaled by the rate and truncated:
        // 1480 ms at 25 fps gives 00:00:01:12. Hours are not wrapped at 24.
        const qint64 frames = qint64(fps * double(ms % 1000) / 1000);
        return QString::asprintf("%02lld:%02lld:%02lld:%02lld", ms / 3600000, ms / 1000 % 3600 / 60,
                                 ms / 1000 % 60, frames);
    }
    // Drop frame counts at the rounded rate (29.97 gives 30). At 60000 ms: total 1800 frames,
    // minutes 1, adjusted 1802, which prints "00:01:00;02".
    const qint64 n = std::llround(fps);
    const qint64 total = ms * n / 1000;
    const qint64 minutes = total / (n * 60);
    const qint64 adjusted = total + 2 * (minutes - minutes / 10);
    const qint64 hours = adjusted / (n * 3600);
    return QString::asprintf("%02lld:%02lld:%02lld;%02lld", hours,
                             (adjusted - hours * n * 3600) / (n * 60), adjusted % (n * 60) / n,
                             adjusted % n);
}

QByteArray NprFixture::derivedAnswer(double elapsedS, double delayS) const
{
    QJsonArray wireMarkers;
    qint64 snapCount = 0;
    // Marker indexes on the wire count from 1, in fixture order.
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const Marker &marker = markers[i];
        QJsonObject wire{{"index", i + 1},
                         {"tc", timecode(marker.startMs, frameRate, dropFrame)},
                         {"start_ms", marker.startMs},
                         {"display_start_ms", marker.startMs},
                         {"display_frame_rate", frameRate},
                         {"description", marker.name},
                         {"type", marker.type},
                         {"track_name", marker.track}};
        if (marker.endMs) {
            wire.insert("end_ms", *marker.endMs);
            wire.insert("display_end_ms", *marker.endMs);
        }
        // Only range markers that have an end get picture fields.
        if (marker.type == u"range" && marker.endMs)
            addPicture(wire, pictures, marker.startMs, *marker.endMs);
        // The override is applied last, so it can replace any computed field, including snapped,
        // which then feeds snap_count.
        for (auto it = marker.override.begin(); it != marker.override.end(); ++it)
            wire.insert(it.key(), it.value());
        if (wire.value("snapped").toBool())
            ++snapCount;
        wireMarkers.append(wire);
    }

    // QHash has no order, so trackOrder keeps the tracks in the order they first appear among the
    // audio events.
    QJsonArray tracks;
    QStringList trackOrder;
    QHash<QString, qint64> trackCounts;
    QJsonArray events;
    for (const Audio &event : audio) {
        if (!trackCounts.contains(event.track))
            trackOrder.append(event.track);
        ++trackCounts[event.track];
        // out_ms is the in point plus the event's length: in 500 with a timeline span of 2000–5000
        // gives out 3500.
        events.append(QJsonObject{{"track_name", event.track},
                                  {"event_name", event.name},
                                  {"file", event.file},
                                  {"start_ms", event.startMs},
                                  {"end_ms", event.endMs},
                                  {"in_ms", event.inMs},
                                  {"out_ms", event.inMs + event.endMs - event.startMs}});
    }
    for (const QString &track : std::as_const(trackOrder))
        tracks.append(QJsonObject{{"name", track}, {"count", trackCounts.value(track)}});

    // The counts are entry counts, so video_events counts picture entries even when several share
    // one file.
    QJsonObject answer{
        {"ok", true},
        {"elapsed_s", elapsedS},
        {"total_s", elapsedS + delayS},
        {"counts", QJsonObject{{"markers", markers.size()},
                               {"video_events", pictures.size()},
                               {"audio_events", audio.size()}}},
        {"sample_rate", sampleRate},
        {"markers", wireMarkers},
        {"tracks", tracks},
        {"project", QJsonObject{{"sample_rate", sampleRate},
                                {"length_ms", lengthMs},
                                {"frame_rate", frameRate},
                                {"frame_rate_drop", dropFrame}}},
        {"audio_events", events},
        {"nuendo_version", version},
        {"snap_count", snapCount},
    };
    // The warnings key is left out entirely when there are no warnings.
    if (!warnings.isEmpty())
        answer.insert("warnings", QJsonArray::fromStringList(warnings));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace caddora::service
