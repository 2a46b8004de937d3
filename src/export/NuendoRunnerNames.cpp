/*
 * Builds the file names and ffmpeg time arguments of an export and reads ffmpeg's stream listing.
 * sanitizedOutputName cleans a stem in fixed order: it replaces separators, drops invisible
 * characters, trims, cuts the name to a UTF-8 byte budget at character boundaries, trims again and
 * then adds a delivery extension. parseMediaInfo matches only lines that start the way ffmpeg's
 * own stream and duration lines do.
 */
#include "NuendoRunner.h"

#include "NumberText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

namespace caddora::exporting {

namespace {

// Leaves room in a 255-byte file name for the staging suffixes and "_q" numbers.
constexpr qsizetype stemByteLimit = 200;

// The longest start of text, in whole characters, whose UTF-8 form fits the limit.
QString leftUtf8(const QString &text, qsizetype limit)
{
    // Fast path: a text that already fits is returned whole.
    if (text.toUtf8().size() <= limit)
        return text;
    // Grapheme boundaries keep a surrogate pair or a base letter with its combining marks from
    // being split; when even the first character is over the limit, fits stays 0 and the result is
    // empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fits = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        if (text.left(next).toUtf8().size() > limit)
            break;
        fits = next;
    }
    return text.left(fits);
}

// Without control and format characters: a bidirectional override or another invisible
// character must not make a name read as another one ("clip.sh.mov" shown as "clip.vom.hs").
QString withoutInvisibles(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    // Walking code points rather than UTF-16 units categorizes a character outside the BMP as a
    // whole.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            kept.append(QString::fromUcs4(&c, 1));
    }
    return kept;
}

// The lowercased text after the last dot, e.g. "Take.MOV" gives "mov"; a name without a dot gives
// an empty extension, which is never a delivery one.
QString ownExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString twoDigits(qint64 value)
{
    // Pads only up to two digits, so 125 hours stay "125".
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

const QSet<QString> &NuendoRunner::deliveryExtensions()
{
    static const QSet<QString> extensions{QStringLiteral("mov"), QStringLiteral("mp4"),
                                          QStringLiteral("m4v")};
    return extensions;
}

QString NuendoRunner::trimSpacesAndDots(const QString &text)
{
    const auto strip = [](QChar c) { return c == u' ' || c == u'.'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString NuendoRunner::sanitizedOutputName(const QString &stem, const QString &videoExtension)
{
    QString name = stem;
    // Path and drive separators become hyphens so the stem cannot name another folder.
    name.replace(u'/', u'-').replace(u':', u'-');
    name = withoutInvisibles(name);
    // Trimming before the cut keeps leading spaces from using up the byte budget; trimming after
    // it removes a space or dot the cut left at the end.
    name = trimSpacesAndDots(leftUtf8(trimSpacesAndDots(name), stemByteLimit));
    if (name.isEmpty())
        name = QStringLiteral("marker");
    // A stem that already ends in a delivery extension is kept as it is, e.g. "Scene 1.MP4" stays
    // unchanged.
    if (deliveryExtensions().contains(ownExtension(name)))
        return name;
    // "MOV" becomes ".mov"; an extension such as "avi" that is not a delivery one falls back to
    // ".mov".
    const QString extension = videoExtension.toLower();
    return name + u'.' +
           (deliveryExtensions().contains(extension) ? extension : QStringLiteral("mov"));
}

QString NuendoRunner::timestamp(qint64 ms)
{
    // Negative times are clamped to zero.
    const double x = double(qMax<qint64>(ms, 0)) / 1000.0;
    const auto whole = qint64(x);
    // Example: 3723456 ms gives x = 3723.456, whole = 3723, so hours 1 and minutes 2; the seconds
    // keep their fraction, 3.456, and are padded to six characters, "03.456", giving
    // "01:02:03.456".
    const double seconds = std::fmod(std::fmod(x, 3600.0), 60.0);
    return twoDigits(whole / 3600) + u':' + twoDigits((whole % 3600) / 60) + u':' +
           core::NumberText::fixed(seconds, 3).rightJustified(6, u'0');
}

NuendoRunner::MediaInfo NuendoRunner::parseMediaInfo(const QString &text)
{
    // Only ffmpeg's own stream and duration lines count: a path or a tag may contain
    // "Audio:" or "Duration: " too.
    static const QRegularExpression videoStream(
        QStringLiteral("^\\s*Stream #\\d+:\\d+[^:\\n]*: Video:"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression audioStream(
        QStringLiteral("^\\s*Stream #\\d+:\\d+[^:\\n]*: Audio:"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression duration(QStringLiteral("^\\s*Duration: ([0-9:.]*)"),
                                             QRegularExpression::MultilineOption);
    static const QRegularExpression frameRate(
        QStringLiteral("^\\s*Stream #\\d+:\\d+[^:\\n]*: Video:[^\\n]*?, ([0-9.]+) fps"),
        QRegularExpression::MultilineOption);
    MediaInfo info;
    info.hasVideo = videoStream.match(text).hasMatch();
    if (const QRegularExpressionMatch rate = frameRate.match(text); rate.hasMatch()) {
        const std::optional<double> fps = core::NumberText::readDouble(rate.captured(1).toLatin1());
        // Only a finite, positive rate is kept.
        if (fps && std::isfinite(*fps) && *fps > 0)
            info.frameRate = fps;
    }
    info.hasAudio = audioStream.match(text).hasMatch();
    const QRegularExpressionMatch match = duration.match(text);
    if (!match.hasMatch())
        return info;
    QList<double> numbers;
    // "00:01:02.50" splits into three numbers; ffmpeg's "N/A" captures nothing and yields none.
    for (const QString &piece : match.captured(1).split(u':', Qt::SkipEmptyParts)) {
        if (const std::optional<double> number = core::NumberText::readDouble(piece.toLatin1()))
            numbers << *number;
    }
    if (numbers.size() != 3)
        return info;
    // Example: 00:01:02.50 gives (2.5 + 60) × 1000 = 62500 ms.
    const double ms = (numbers[2] + (numbers[0] * 3600 + numbers[1] * 60)) * 1000;
    // The bound keeps the conversion to qint64 within range.
    if (std::isfinite(ms) && std::fabs(ms) < 9.2e18)
        info.durationMs = qint64(ms);
    return info;
}

} // namespace caddora::exporting
