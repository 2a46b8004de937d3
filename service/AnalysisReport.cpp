/*
 * Turns ffprobe's JSON description of a file, together with the measured loudness and level
 * figures, into one analysis object, and renders that object as a plain-text report. analysis
 * builds the object from small converters, one for each part of the probe and figures. text reads
 * only that object back, so the key names the two use must stay in step. A figure that is missing
 * or unreadable leaves its key out of the object, and the text shows "—" in its place.
 */
#include "AnalysisReport.h"

#include <QJsonArray>

#include <cmath>

namespace caddora::service::AnalysisReport {

namespace {

// ffprobe writes most figures as text; both forms are read.
std::optional<double> number(const QJsonValue &value)
{
    double result = 0;
    // JSON numbers are taken directly and strings are parsed as text; any other type, such as
    // null, an object or a bool, gives no value.
    bool ok = value.isDouble();
    if (ok)
        result = value.toDouble();
    else if (value.isString())
        result = value.toString().toDouble(&ok);
    // Non-finite results are dropped, so the object never carries NaN or infinity.
    if (!ok || !std::isfinite(result))
        return std::nullopt;
    return result;
}

std::optional<qint64> integer(const QJsonValue &value)
{
    const auto parsed = number(value);
    // Only whole numbers within ±9e15 pass, a range where a double holds every integer exactly. So
    // "48000" gives 48000, while "2.5" gives none.
    if (!parsed || std::trunc(*parsed) != *parsed || std::abs(*parsed) > 9e15)
        return std::nullopt;
    return static_cast<qint64>(*parsed);
}

// With no value the key is left out entirely rather than stored as null.
void put(QJsonObject &object, const char *key, const std::optional<double> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

void put(QJsonObject &object, const char *key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// Only string values are copied; a number under one of these keys is dropped.
void putText(QJsonObject &object, const char *key, const QJsonValue &value)
{
    if (value.isString())
        object.insert(QLatin1String(key), value.toString());
}

// "WAV / WAVE (Waveform Audio)" reads "WAV" on screen.
QString displayName(const QString &longName, const QString &shortName)
{
    // Example: "WAV / WAVE (Waveform Audio)" keeps "WAV" before " / ", and the " (" cut leaves it
    // as it is. "Matroska (x)" becomes "Matroska". An empty long name falls back on the short
    // name.
    QString name = longName.section(QStringLiteral(" / "), 0, 0);
    name = name.section(QStringLiteral(" ("), 0, 0).trimmed();
    return name.isEmpty() ? shortName : name;
}

QJsonObject container(const QJsonObject &format)
{
    QJsonObject result;
    putText(result, "format_name", format.value("format_name"));
    putText(result, "format_long_name", format.value("format_long_name"));
    // display_name is always present, but it is empty when both names are missing.
    result.insert("display_name", displayName(format.value("format_long_name").toString(),
                                              format.value("format_name").toString()));
    const auto duration = number(format.value("duration"));
    put(result, "duration_sec", duration);
    if (duration)
        result.insert("duration_hms", hms(*duration));
    put(result, "bit_rate_bps", number(format.value("bit_rate")));
    put(result, "size_bytes", number(format.value("size")));
    put(result, "nb_streams", integer(format.value("nb_streams")));
    put(result, "probe_score", number(format.value("probe_score")));
    // Tags are copied unchanged, and only when they form an object.
    if (format.value("tags").isObject())
        result.insert("tags", format.value("tags"));
    return result;
}

QJsonObject stream(const QJsonObject &source)
{
    QJsonObject result;
    put(result, "index", integer(source.value("index")));
    for (const char *key : {"codec_type", "codec_name", "codec_long_name", "codec_tag_string",
                            "channel_layout", "sample_fmt"})
        putText(result, key, source.value(QLatin1String(key)));
    const auto sampleRate = number(source.value("sample_rate"));
    const auto channels = integer(source.value("channels"));
    const auto bitsPerSample = integer(source.value("bits_per_sample"));
    const auto bitsPerRawSample = integer(source.value("bits_per_raw_sample"));
    put(result, "sample_rate_hz", sampleRate);
    put(result, "channels", channels);
    put(result, "bits_per_sample", bitsPerSample);
    put(result, "bits_per_raw_sample", bitsPerRawSample);
    // Bit depth prefers bits_per_raw_sample and falls back on bits_per_sample; zero or a negative
    // value counts as unknown.
    std::optional<qint64> bitDepth;
    if (bitsPerRawSample && *bitsPerRawSample > 0)
        bitDepth = bitsPerRawSample;
    else if (bitsPerSample && *bitsPerSample > 0)
        bitDepth = bitsPerSample;
    put(result, "bit_depth", bitDepth);
    const auto bitRate = number(source.value("bit_rate"));
    put(result, "bit_rate_bps", bitRate);
    // Example: 48000 Hz × 2 channels × 24 bit gives 2,304,000 bit/s. Without all three figures,
    // the stream's reported bit rate is used, if there is one.
    if (sampleRate && channels && bitDepth)
        result.insert("effective_bit_rate_bps",
                      *sampleRate * double(*channels) * double(*bitDepth));
    else
        put(result, "effective_bit_rate_bps", bitRate);
    const auto duration = number(source.value("duration"));
    put(result, "duration_sec", duration);
    if (duration)
        result.insert("duration_hms", hms(*duration));
    // toObject yields an empty object for missing or non-object tags, so the lookups just below
    // find nothing instead of failing.
    const QJsonObject tags = source.value("tags").toObject();
    putText(result, "language", tags.value("language"));
    putText(result, "title", tags.value("title"));
    if (source.value("tags").isObject())
        result.insert("tags", tags);
    return result;
}

QJsonObject chapter(const QJsonObject &source)
{
    QJsonObject result;
    put(result, "id", integer(source.value("id")));
    const auto start = number(source.value("start_time"));
    const auto end = number(source.value("end_time"));
    put(result, "start_sec", start);
    put(result, "end_sec", end);
    if (start)
        result.insert("start_hms", hms(*start));
    if (end)
        result.insert("end_hms", hms(*end));
    putText(result, "title", source.value("tags").toObject().value("title"));
    return result;
}

QJsonObject levels(const MeasurementLog::Figures &f)
{
    QJsonObject result;
    put(result, "peak_dbfs", f.samplePeakDbfs);
    put(result, "astats_peak_dbfs", f.astatsPeakDbfs);
    put(result, "rms_dbfs", f.rmsDbfs);
    put(result, "noise_floor_dbfs", f.noiseFloorDbfs);
    put(result, "flat_factor", f.flatFactor);
    put(result, "peak_count", f.peakCount);
    put(result, "sample_count", f.sampleCount);
    return result;
}

QJsonObject loudness(const MeasurementLog::Figures &f)
{
    QJsonObject result;
    put(result, "integrated_lufs", f.integratedLufs);
    put(result, "threshold_lufs", f.thresholdLufs);
    put(result, "lra_lu", f.lraLu);
    put(result, "lra_low_lufs", f.lraLowLufs);
    put(result, "lra_high_lufs", f.lraHighLufs);
    put(result, "true_peak_dbfs", f.truePeakDbfs);
    put(result, "max_short_term_lufs", f.maxShortTermLufs);
    put(result, "max_momentary_lufs", f.maxMomentaryLufs);
    return result;
}

// QJsonValue reports integers stored by put as Double, so integer fields such as nb_streams are
// formatted here too.
QString figure(const QJsonObject &object, const char *key, const char *format, const char *unit)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return QStringLiteral("—");
    return QString::asprintf(format, value.toDouble()) + QLatin1String(unit);
}

QString textOf(const QJsonObject &object, const char *key)
{
    const QString value = object.value(QLatin1String(key)).toString();
    return value.isEmpty() ? QStringLiteral("—") : value;
}

void appendStream(QStringList &lines, const QJsonObject &s)
{
    lines << QString();
    // A missing index prints as 0. Every stream that is not audio is labelled "Other".
    lines << QStringLiteral("%1 stream #%2")
                 .arg(s.value("codec_type").toString() == u"audio" ? QStringLiteral("Audio")
                                                                   : QStringLiteral("Other"))
                 .arg(s.value("index").toInteger());
    lines << QStringLiteral("  Codec:        %1 — %2")
                 .arg(textOf(s, "codec_name"), textOf(s, "codec_long_name"));
    // Streams that are not audio stop after the codec line.
    if (s.value("codec_type").toString() != u"audio")
        return;
    lines << QStringLiteral("  Sample rate:  ") + figure(s, "sample_rate_hz", "%.0f", " Hz");
    // A missing channel count prints as 0 rather than "—".
    lines << QStringLiteral("  Channels:     %1 (%2)")
                 .arg(s.value("channels").toInteger())
                 .arg(textOf(s, "channel_layout"));
    lines << QStringLiteral("  Bit depth:    ") + figure(s, "bit_depth", "%.0f", " bit");
    lines << QStringLiteral("  Duration:     ") + textOf(s, "duration_hms");
}

} // namespace

QString hms(double seconds)
{
    // Negative input clamps to zero and the value rounds to milliseconds. Example: 3725.5 s gives
    // 3,725,500 ms, which reads "01:02:05.500". Hours never wrap, so 100 hours shows "100".
    const qint64 totalMs = std::llround(std::max(0.0, seconds) * 1000.0);
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", totalMs / 3600000, totalMs / 60000 % 60,
                             totalMs / 1000 % 60, totalMs % 1000);
}

QJsonObject analysis(const Sources &sources)
{
    const QJsonObject &probe = sources.probe;
    QJsonArray audio;
    QJsonArray other;
    // A stream without codec_type "audio", including a non-object entry, which becomes an empty
    // object, lands in other_streams.
    for (const QJsonValue &value : probe.value("streams").toArray()) {
        const QJsonObject entry = stream(value.toObject());
        (entry.value("codec_type").toString() == u"audio" ? audio : other).append(entry);
    }
    QJsonArray chapters;
    for (const QJsonValue &value : probe.value("chapters").toArray())
        chapters.append(chapter(value.toObject()));
    // Without program_version the engine line reads "ffprobe version " with nothing after it.
    const QString probeVersion =
        probe.value("program_version").toObject().value("version").toString();
    return QJsonObject{
        {"workflow", "audio_info"},
        {"generated_at", sources.generatedAt.toUTC().toString(Qt::ISODate)},
        {"file", QJsonObject{{"name", sources.fileName}}},
        {"engine", QJsonObject{{"ffprobe", QStringLiteral("ffprobe version ") + probeVersion},
                               {"ffmpeg", sources.ffmpegVersion},
                               {"measurement_backend", "ffmpeg ebur128 + astats"}}},
        {"container", container(probe.value("format").toObject())},
        {"audio_streams", audio},
        {"other_streams", other},
        {"chapters", chapters},
        {"levels", levels(sources.figures)},
        {"loudness", loudness(sources.figures)},
    };
}

QString text(const QJsonObject &analysis)
{
    const QJsonObject c = analysis.value("container").toObject();
    const QJsonObject l = analysis.value("loudness").toObject();
    const QJsonObject v = analysis.value("levels").toObject();
    QStringList lines{
        QStringLiteral("Caddora audio analysis"),
        QStringLiteral("File:       ") + textOf(analysis.value("file").toObject(), "name"),
        QStringLiteral("Generated:  ") + textOf(analysis, "generated_at"),
        QString(),
        QStringLiteral("Container"),
        QStringLiteral("  Format:       %1 (%2)")
            .arg(textOf(c, "display_name"), textOf(c, "format_name")),
        QStringLiteral("  Duration:     ") + textOf(c, "duration_hms"),
        QStringLiteral("  Size:         ") + figure(c, "size_bytes", "%.0f", " bytes"),
        QStringLiteral("  Bit rate:     ") + figure(c, "bit_rate_bps", "%.0f", " bit/s"),
        QStringLiteral("  Streams:      ") + figure(c, "nb_streams", "%.0f", ""),
    };
    // All audio streams are listed before the other streams, whatever their indexes.
    for (const auto *key : {"audio_streams", "other_streams"}) {
        for (const QJsonValue &s : analysis.value(QLatin1String(key)).toArray())
            appendStream(lines, s.toObject());
    }
    lines << QString() << QStringLiteral("Loudness (EBU R 128)")
          << QStringLiteral("  Integrated:      ") + figure(l, "integrated_lufs", "%.1f", " LUFS")
          << QStringLiteral("  Loudness range:  ") + figure(l, "lra_lu", "%.1f", " LU")
          << QStringLiteral("  True peak:       ") + figure(l, "true_peak_dbfs", "%.1f", " dBTP")
          << QStringLiteral("  Max momentary:   ") +
                 figure(l, "max_momentary_lufs", "%.1f", " LUFS")
          << QStringLiteral("  Max short-term:  ") +
                 figure(l, "max_short_term_lufs", "%.1f", " LUFS")
          << QString() << QStringLiteral("Levels")
          << QStringLiteral("  Sample peak:     ") + figure(v, "peak_dbfs", "%.1f", " dBFS")
          << QStringLiteral("  RMS:             ") + figure(v, "rms_dbfs", "%.1f", " dBFS")
          << QStringLiteral("  Noise floor:     ") + figure(v, "noise_floor_dbfs", "%.1f", " dBFS");
    // The report ends with a newline after its last line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace caddora::service::AnalysisReport
