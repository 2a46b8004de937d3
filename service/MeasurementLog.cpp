/*
 * Turns ffmpeg's error output into loudness and level figures as lines arrive. append splits on
 * newlines and keeps the unfinished tail in m_partial, which finish reads at the end. readLine
 * dispatches by the bracketed filter tag: ebur128 frame lines update running maxima, its
 * "Summary:" line switches on the reading of untagged "label: value" lines by section, and astats
 * lines count only after its "Overall" line. Any other line becomes the last message.
 */
#include "MeasurementLog.h"

#include <QList>

#include <cmath>

namespace caddora::service {

namespace {

// The leading number of a value such as "-23.0 LUFS"; none when it is not finite.
std::optional<double> leadingNumber(const QByteArray &value)
{
    // Only the first space-separated token counts, so "-23.0 LUFS" gives -23.0; an empty or
    // non-numeric token gives none.
    const QByteArray number = value.trimmed().split(' ').value(0);
    bool ok = false;
    const double parsed = number.toDouble(&ok);
    if (!ok || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

std::optional<qint64> leadingCount(const QByteArray &value)
{
    const auto number = leadingNumber(value);
    // Negative values and those above 9e15 give none, which keeps the rounded result within
    // qint64.
    if (!number || *number < 0 || *number > 9e15)
        return std::nullopt;
    return static_cast<qint64>(std::llround(*number));
}

// ebur128 prints -120.7 where it has nothing to measure yet.
constexpr double noMeasurement = -120.0;

void keepMaximum(std::optional<double> &slot, const QByteArray &text)
{
    const auto value = leadingNumber(text);
    // Values at or below -120 count as no measurement, so a frame showing -120.7 never becomes the
    // maximum.
    if (value && *value > noMeasurement && (!slot || *value > *slot))
        slot = value;
}

} // namespace

void MeasurementLog::append(const QByteArray &output)
{
    m_partial.append(output);
    qsizetype start = 0;
    // For "a\nb", "a" is read, start becomes 2, no further newline is found, and the removal
    // leaves "b" waiting for its end.
    for (qsizetype end = m_partial.indexOf('\n'); end >= 0; end = m_partial.indexOf('\n', start)) {
        readLine(m_partial.mid(start, end - start));
        start = end + 1;
    }
    m_partial.remove(0, start);
}

void MeasurementLog::finish()
{
    if (!m_partial.isEmpty())
        readLine(std::exchange(m_partial, {}));
}

void MeasurementLog::readLine(const QByteArray &rawLine)
{
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty())
        return;
    if (m_version.isEmpty() && line.startsWith("ffmpeg version ")) {
        // Only the first banner line is kept; a later one falls through to the last message.
        m_version = QString::fromUtf8(line.split(' ').mid(0, 3).join(' '));
        return;
    }
    // A tag needs "[" at the start and "] " after it; "[Parsed_astats_1] Overall" gives the tag
    // "[Parsed_astats_1" and the text "Overall".
    const qsizetype tagEnd = line.startsWith('[') ? line.indexOf("] ") : -1;
    const QByteArray tag = tagEnd > 0 ? line.left(tagEnd) : QByteArray();
    const QByteArray text = tagEnd > 0 ? line.mid(tagEnd + 2) : line;
    if (tag.startsWith("[Parsed_ebur128")) {
        if (text.startsWith("t:"))
            readFrameLine(text);
        else if (text.startsWith("Summary:"))
            m_inSummary = true;
        return;
    }
    if (tag.startsWith("[Parsed_astats")) {
        if (text == "Overall")
            m_inAstatsOverall = true;
        const qsizetype colon = text.indexOf(':');
        if (m_inAstatsOverall && colon > 0)
            readAstatsLine(text.left(colon), text.mid(colon + 1));
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // Summary lines carry no tag: one ending in a colon, such as "True peak:", names the section,
    // while "Peak: -1.0 dBFS" is read within it.
    if (m_inSummary && tag.isEmpty() && colon > 0) {
        if (colon == line.size() - 1)
            m_section = line.left(colon);
        else
            readSummaryLine(line.left(colon), line.mid(colon + 1));
        return;
    }
    m_lastMessage = QString::fromUtf8(line);
}

void MeasurementLog::readFrameLine(const QByteArray &line)
{
    // "t: 1.4  TARGET:-23 LUFS  M: -27.1 S:-120.7  I: -27.1 LUFS ..."
    const qsizetype momentary = line.indexOf(" M:");
    const qsizetype shortTerm = line.indexOf(" S:");
    if (momentary > 0)
        keepMaximum(m_figures.maxMomentaryLufs, line.mid(momentary + 3));
    if (shortTerm > 0)
        keepMaximum(m_figures.maxShortTermLufs, line.mid(shortTerm + 3));
}

void MeasurementLog::readSummaryLine(const QByteArray &label, const QByteArray &value)
{
    auto &f = m_figures;
    // The same label means different things per section: "Peak" fills the sample or the true peak
    // depending on the section header read before it.
    if (m_section == "Integrated loudness") {
        if (label == "I")
            f.integratedLufs = leadingNumber(value);
        else if (label == "Threshold")
            f.thresholdLufs = leadingNumber(value);
    } else if (m_section == "Loudness range") {
        if (label == "LRA")
            f.lraLu = leadingNumber(value);
        else if (label == "LRA low")
            f.lraLowLufs = leadingNumber(value);
        else if (label == "LRA high")
            f.lraHighLufs = leadingNumber(value);
    } else if (m_section == "Sample peak" && label == "Peak") {
        f.samplePeakDbfs = leadingNumber(value);
    } else if (m_section == "True peak" && label == "Peak") {
        f.truePeakDbfs = leadingNumber(value);
    }
}

void MeasurementLog::readAstatsLine(const QByteArray &label, const QByteArray &value)
{
    auto &f = m_figures;
    // Labels not listed here are ignored, even inside the Overall block.
    if (label == "Peak level dB")
        f.astatsPeakDbfs = leadingNumber(value);
    else if (label == "RMS level dB")
        f.rmsDbfs = leadingNumber(value);
    else if (label == "Noise floor dB")
        f.noiseFloorDbfs = leadingNumber(value);
    else if (label == "Flat factor")
        f.flatFactor = leadingNumber(value);
    else if (label == "Peak count")
        f.peakCount = leadingCount(value);
    else if (label == "Number of samples")
        f.sampleCount = leadingCount(value);
}

} // namespace caddora::service
