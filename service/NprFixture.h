#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace caddora::service {

// A test project for the stand-in parse engine: the file's first line is exactly
// "#caddora-npr-fixture 1" and the rest is one JSON object in one of three modes:
// - derived: "project", "markers", "picture", "audio" and "warnings" describe a project that is
//   expanded into a full engine answer (a marker's "override" object sets wire fields verbatim);
// - verbatim: "answer" is sent back byte for byte as written;
// - directive: "respond" {"status", "content_type", "body", "delay_ms"} changes the status, the
//   body or the timing of the answer the other modes give.
// Times are milliseconds (numbers) or timecode text "HH:MM:SS:FF" (";" before the frames also
// accepted) read as clock time with frames at the project rate. A picture's "leader" is the
// head leader its file opens with (its pip on the first frame): the engine starts the picture
// of a marker that begins inside it after the leader, with the leader's rest as the pip trim.
// "sync" lists the instants of the timeline where the media show a white frame in every picture
// and a beep in every WAV (the pips and the sync marks of a delivery).
class NprFixture
{
public:
    struct Marker
    {
        QString name;
        QString type;
        QString track;
        qint64 startMs = 0;
        std::optional<qint64> endMs;
        QJsonObject override;
    };
    struct Picture
    {
        QString file;
        qint64 startMs = 0;
        qint64 endMs = 0;
        qint64 inMs = 0;
        qint64 leaderMs = 0;
    };
    struct Audio
    {
        QString track;
        QString name;
        QString file;
        qint64 startMs = 0;
        qint64 endMs = 0;
        qint64 inMs = 0;
    };
    // What a fixture asks of the answer besides its body.
    struct Respond
    {
        std::optional<int> status;
        std::optional<QByteArray> contentType;
        std::optional<QByteArray> body;
        int delayMs = 0;
    };
    struct Answer
    {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        int delayMs = 0;
    };
    // A fixture that does not fit its format.
    class Invalid : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    static constexpr const char *header = "#caddora-npr-fixture 1";

    // Reads a fixture file's bytes; throws Invalid when they are not a fixture or do not fit.
    [[nodiscard]] static NprFixture read(const QByteArray &bytes);
    // Whether the bytes begin with the fixture line.
    [[nodiscard]] static bool isFixture(const QByteArray &bytes);
    // The engine's answer to an uploaded file: the fixture's, or ok false for anything else.
    [[nodiscard]] static Answer answer(const QByteArray &upload);

    // Frames counted at the whole rate with two frame numbers dropped per minute but every
    // tenth when drop-frame, ";" before the frames then.
    [[nodiscard]] static QString timecode(qint64 ms, double fps, bool dropFrame);

    qint64 sampleRate = 48000;
    double frameRate = 25;
    bool dropFrame = false;
    qint64 lengthMs = 0;
    QString version;
    QList<Marker> markers;
    QList<Picture> pictures;
    QList<Audio> audio;
    QList<qint64> syncMs;
    QStringList warnings;
    std::optional<QByteArray> verbatimAnswer;
    Respond respond;

private:
    [[nodiscard]] QByteArray derivedAnswer(double elapsedS, double delayS) const;
};

} // namespace caddora::service
