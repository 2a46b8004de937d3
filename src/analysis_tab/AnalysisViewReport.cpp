// The report presentation of AnalysisView: formatting, sections and rows.

#include "AnalysisView.h"

#include "ButtonStyle.h"
#include "NumberText.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace caddora::analysis_tab {

using analysis::AnalysisRunner;
using core::AnalysisPayload;
using core::AnalysisStream;
using core::LooseDouble;
using core::LooseInt;
using core::NumberText::fixed;
using core::NumberText::shortest;
using ui::Caddora;

namespace {

// Stands in for any absent value, both in report rows and in missing chapter times.
const QString emDash = QStringLiteral("—");

// A tolerant number counts as present only with its value.
std::optional<double> valueOf(const std::optional<LooseDouble> &number)
{
    return number ? number->value : std::nullopt;
}

// The same rule for integers: a LooseInt without a value is treated as absent.
std::optional<qint64> valueOf(const std::optional<LooseInt> &number)
{
    return number ? number->value : std::nullopt;
}

// Writes the integer without digit grouping and appends the suffix as given: 24 with " bits" gives
// "24 bits".
std::optional<QString> decimal(const std::optional<qint64> &number, const QString &suffix = {})
{
    if (!number)
        return std::nullopt;
    return QString::number(*number) + suffix;
}

// The present texts joined with " · "; empty when none is.
QString joined(const QList<std::optional<QString>> &parts)
{
    // Absent parts are skipped: {"long name", none, "short"} gives "long name · short".
    QStringList present;
    for (const auto &part : parts) {
        if (part)
            present.append(*part);
    }
    return present.join(QStringLiteral(" · "));
}

// The shortest text that reads back as the same double, with at least one decimal.
QString shortestWithDecimal(double value)
{
    // A text made only of digits and minus signs gets ".0" appended, so 7 reads "7.0" and -3 reads
    // "-3.0", while "6.5" stays as it is.
    const QString text = shortest(value);
    const bool digitsOnly =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c == u'-'; });
    return digitsOnly ? text + QStringLiteral(".0") : text;
}

std::optional<QString> duration(const std::optional<QString> &hms,
                                const std::optional<LooseDouble> &seconds)
{
    // The hh:mm:ss text, when present, is preferred over the seconds figure, which is then shown
    // with two digits and " s".
    return hms ? hms : AnalysisView::fmt(valueOf(seconds), QStringLiteral(" s"), 2);
}

std::optional<QString> loudnessRange(const core::AnalysisLoudness &loudness)
{
    // A single LRA figure wins. Otherwise the low bound is required, and the range is written as
    // "low … high".
    if (loudness.lraLu)
        return shortestWithDecimal(*loudness.lraLu) + QStringLiteral(" LU");
    if (!loudness.lraLowLufs)
        return std::nullopt;
    const QString high =
        loudness.lraHighLufs ? shortestWithDecimal(*loudness.lraHighLufs) : QString();
    return shortestWithDecimal(*loudness.lraLowLufs) + QStringLiteral(" … ") + high +
           QStringLiteral(" LU");
}

AnalysisView::Section containerSection(const core::AnalysisContainer &c)
{
    // The display name wins. Otherwise the long and short format names are joined, which is empty
    // when both are absent.
    const QString type = c.displayName ? *c.displayName : joined({c.formatLongName, c.formatName});
    return {QStringLiteral("Container"),
            {
                {QStringLiteral("Type"), type},
                {QStringLiteral("Duration"), duration(c.durationHms, c.durationSec)},
                {QStringLiteral("Size"), AnalysisView::fmtBytes(valueOf(c.sizeBytes))},
                {QStringLiteral("Overall bit rate"),
                 AnalysisView::fmt(valueOf(c.bitRateBps), QStringLiteral(" b/s"), 0)},
                {QStringLiteral("Streams"), decimal(valueOf(c.nbStreams))},
            }};
}

AnalysisView::Section audioSection(const AnalysisStream &s, qsizetype position)
{
    // The stream's own index is used when present; otherwise it is numbered by its position among
    // the audio streams.
    const qint64 number = valueOf(s.index).value_or(position);
    // The declared bit rate is preferred, and the effective one is the fallback.
    const std::optional<double> bitRate =
        valueOf(s.bitRateBps) ? valueOf(s.bitRateBps) : valueOf(s.effectiveBitRateBps);
    AnalysisView::Section section{
        QStringLiteral("Audio Stream #") + QString::number(number),
        {
            {QStringLiteral("Codec"), s.codecLongName ? s.codecLongName : s.codecName},
            {QStringLiteral("Sample rate"),
             AnalysisView::fmt(valueOf(s.sampleRateHz), QStringLiteral(" Hz"), 0)},
            {QStringLiteral("Bit depth"), decimal(valueOf(s.bitDepth), QStringLiteral(" bits"))},
            {QStringLiteral("Channels"), AnalysisView::channelLabel(s)},
            {QStringLiteral("Sample format"), s.sampleFmt},
            {QStringLiteral("Bit rate"), AnalysisView::fmt(bitRate, QStringLiteral(" b/s"), 0)},
            {QStringLiteral("Duration"), duration(s.durationHms, s.durationSec)},
        }};
    // Language and title rows are added only when present, so they never show as "—" like the
    // fixed rows do.
    if (s.language)
        section.rows.append({QStringLiteral("Language"), s.language});
    if (s.title)
        section.rows.append({QStringLiteral("Title"), s.title});
    return section;
}

AnalysisView::Section otherStreamsSection(const QList<AnalysisStream> &streams)
{
    AnalysisView::Section section{QStringLiteral("Other Streams"), {}};
    for (const AnalysisStream &s : streams) {
        // Labels read "<type> <index>", with "stream" for an unknown type and "?" for an unknown
        // index.
        const QString label = s.codecType.value_or(QStringLiteral("stream")) + u' ' +
                              decimal(valueOf(s.index)).value_or(QStringLiteral("?"));
        section.rows.append({label, joined({s.codecLongName, s.codecName})});
    }
    return section;
}

AnalysisView::Section chaptersSection(const QList<core::AnalysisChapter> &chapters)
{
    AnalysisView::Section section{QStringLiteral("Chapters"), {}};
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const core::AnalysisChapter &c = chapters.at(i);
        // Each value reads "start → end  title"; a missing time becomes "—", and a missing title
        // leaves the tail empty.
        const QString value = c.startHms.value_or(emDash) + QStringLiteral(" → ") +
                              c.endHms.value_or(emDash) + QStringLiteral("  ") +
                              c.title.value_or(QString());
        // The row is numbered by the chapter's id, or by its position when there is no id.
        section.rows.append(
            {QStringLiteral("Chapter ") + QString::number(valueOf(c.id).value_or(i)), value});
    }
    return section;
}

AnalysisView::Section loudnessSection(const core::AnalysisLoudness &l)
{
    const QString lufs = QStringLiteral(" LUFS");
    // All five rows are always listed; an absent measurement shows as "—" through row().
    return {QStringLiteral("Loudness (EBU R128 / ITU-R BS.1770)"),
            {
                {QStringLiteral("Integrated"), AnalysisView::fmt(l.integratedLufs, lufs, 2)},
                {QStringLiteral("LRA"), loudnessRange(l)},
                {QStringLiteral("True peak"),
                 AnalysisView::fmt(l.truePeakDbfs, QStringLiteral(" dBFS"), 2)},
                {QStringLiteral("Max short-term"), AnalysisView::fmt(l.maxShortTermLufs, lufs, 2)},
                {QStringLiteral("Max momentary"), AnalysisView::fmt(l.maxMomentaryLufs, lufs, 2)},
            }};
}

} // namespace

// The unit is appended verbatim, so callers include their own leading space.
std::optional<QString> AnalysisView::fmt(std::optional<double> value, const QString &unit,
                                         int digits)
{
    if (!value)
        return std::nullopt;
    return fixed(*value, digits) + unit;
}

// divisions counts the divisions by 1024 and is capped at 3, so GB is the largest unit. 5,242,880
// bytes → 5120 → 5 with divisions 2, giving "MB". Anything larger stays in GB: 2 TiB shows as 2048
// GB.
std::optional<QString> AnalysisView::fmtBytes(std::optional<double> bytes)
{
    if (!bytes)
        return std::nullopt;
    // Also taken by negative values and not-a-number.
    if (!(*bytes >= 1024))
        return fixed(*bytes, 0) + QStringLiteral(" bytes");
    static const char *const units[] = {"KB", "MB", "GB"};
    double scaled = *bytes / 1024;
    int divisions = 1;
    while (scaled >= 1024 && divisions < 3) {
        scaled /= 1024;
        ++divisions;
    }
    return fixed(scaled, 1) + u' ' + QLatin1String(units[divisions - 1]);
}

// A blank or "unknown" layout shows the count alone; 2 with "stereo" gives "2 (stereo)".
std::optional<QString> AnalysisView::channelLabel(const AnalysisStream &stream)
{
    const std::optional<qint64> channels = valueOf(stream.channels);
    if (!channels)
        return std::nullopt;
    const QString layout = stream.channelLayout.value_or(QString());
    if (layout.isEmpty() || layout == u"unknown")
        return QString::number(*channels);
    return QStringLiteral("%1 (%2)").arg(*channels).arg(layout);
}

// Uses only the first audio stream's rate, channels and bit depth, plus integrated loudness at one
// digit. Absent parts are skipped, and nothing at all gives nullopt so the card can leave the
// summary out.
std::optional<QString> AnalysisView::summaryLine(const AnalysisRunner::Item &item)
{
    if (!item.analysis)
        return std::nullopt;
    QList<std::optional<QString>> parts;
    const auto &streams = item.analysis->audioStreams;
    if (streams && !streams->isEmpty()) {
        const AnalysisStream &first = streams->front();
        parts << fmt(valueOf(first.sampleRateHz), QStringLiteral(" Hz"), 0)
              << decimal(valueOf(first.channels), QStringLiteral(" ch"))
              << decimal(valueOf(first.bitDepth), QStringLiteral("-bit"));
    }
    if (item.analysis->loudness)
        parts << fmt(item.analysis->loudness->integratedLufs, QStringLiteral(" LUFS"), 1);
    const QString line = joined(parts);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

// Sections come in a fixed order: container, each audio stream, other streams, metadata, chapters,
// levels and loudness. Empty other-stream, tag and chapter lists add no section; an empty
// audio-stream list simply adds none.
QList<AnalysisView::Section> AnalysisView::analysisSections(const AnalysisPayload &p)
{
    QList<Section> sections;
    if (p.container)
        sections.append(containerSection(*p.container));
    if (p.audioStreams) {
        for (qsizetype i = 0; i < p.audioStreams->size(); ++i)
            sections.append(audioSection(p.audioStreams->at(i), i));
    }
    if (p.otherStreams && !p.otherStreams->isEmpty())
        sections.append(otherStreamsSection(*p.otherStreams));
    if (p.container && p.container->tags && !p.container->tags->values.isEmpty()) {
        Section metadata{QStringLiteral("Metadata"), {}};
        // QMap keeps its keys in character-code order: upper case before lower case.
        const auto &tags = p.container->tags->values;
        for (auto it = tags.begin(); it != tags.end(); ++it)
            metadata.rows.append({it.key(), it.value()});
        sections.append(metadata);
    }
    if (p.chapters && !p.chapters->isEmpty())
        sections.append(chaptersSection(*p.chapters));
    if (p.levels) {
        sections.append(
            {QStringLiteral("Levels"),
             {
                 {QStringLiteral("Peak level"),
                  fmt(p.levels->peakDbfs, QStringLiteral(" dBFS"), 2)},
                 {QStringLiteral("RMS level"), fmt(p.levels->rmsDbfs, QStringLiteral(" dBFS"), 2)},
             }});
    }
    if (p.loudness)
        sections.append(loudnessSection(*p.loudness));
    return sections;
}

// The label has a fixed width of 130 so values line up across rows and sections. The value wraps
// and can be selected by mouse for copying.
QWidget *AnalysisView::row(const QString &label, const std::optional<QString> &value)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *name = ui::TextStyle::label(label, 11, Caddora::muted());
    name->setObjectName(QStringLiteral("rowLabel"));
    name->setFixedWidth(130);
    QLabel *text = ui::TextStyle::label(value.value_or(emDash), 11, Caddora::ink());
    text->setObjectName(QStringLiteral("rowValue"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    layout->addWidget(name, 0, Qt::AlignBaseline);
    layout->addWidget(text, 1, Qt::AlignBaseline);
    return row;
}

// The title is upper-cased and letter-spaced. Adding the content to the layout reparents each
// widget into the section.
QWidget *AnalysisView::section(const QString &title, const QList<QWidget *> &content)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("section"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    QLabel *heading = ui::TextStyle::label(title.toUpper(), 10, Caddora::muted(), QFont::Bold);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    QFont font = heading->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    heading->setFont(font);
    layout->addWidget(heading);
    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    for (QWidget *part : content)
        rows->addWidget(part);
    layout->addLayout(rows);
    return section;
}

// Builds new, unparented widgets on every call; they become owned by whatever layout the caller
// puts them in.
QList<QWidget *> AnalysisView::sectionWidgets(const AnalysisPayload &payload)
{
    QList<QWidget *> widgets;
    for (const Section &s : analysisSections(payload)) {
        QList<QWidget *> rows;
        for (const Row &r : s.rows)
            rows.append(row(r.label, r.value));
        widgets.append(section(s.title, rows));
    }
    return widgets;
}

} // namespace caddora::analysis_tab
