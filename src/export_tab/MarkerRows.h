#pragma once

#include "AudioSuggestion.h"
#include "NprParseResult.h"
#include "NuendoMarker.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace caddora::exporting {
class NuendoExportModel;
}

namespace caddora::export_tab {

class ExportTabContext;

// One row of the marker table: nine display texts, computed afresh from the parse answer and
// the export model whenever they change.
struct MarkerRow
{
    QString id; // the shown marker's id
    QString number;
    QString marker;
    QString duration;
    QString audio;
    QString conf;
    QString action; // "Use", "Clear" or empty
    QString video;
    QString state;

    // The text of a data column ("num", "marker", …); empty for any other id.
    [[nodiscard]] QString text(const QString &columnId) const;
    bool operator==(const MarkerRow &) const = default;
};

// The two detail lines under the marker table.
struct SelectedDetail
{
    QString video; // the heading, or the hint when nothing is selected
    QString audio; // the picture line and the audio line
    bool operator==(const SelectedDetail &) const = default;
};

// A text with the colour it is shown in.
struct ColoredText
{
    QString text;
    QColor color;
    bool operator==(const ColoredText &) const = default;
};

// The marker list of the Export tab as pure functions of the parse answer (none unless the
// engine is done) and the export model. The model is not const: its file-existence and name
// caches fill as rows are computed.
namespace MarkerRows {

inline const QString missingAudioText = QStringLiteral("missing (click to link WAV)");
inline const QString useAction = QStringLiteral("Use");
inline const QString clearAction = QStringLiteral("Clear");

// The project runs at a drop-frame rate.
[[nodiscard]] bool projectDropFrame(const exporting::NprParseResult *result);

// The markers the table shows, in parse order: range markers, and page markers as well when
// asked for, named "▸ <name>" or "▸ Page <n>" and without display timing.
[[nodiscard]] QList<exporting::NuendoMarker> visibleMarkers(const exporting::NprParseResult *result,
                                                            bool showPageMarkers);
// The first visible marker with that id.
[[nodiscard]] std::optional<exporting::NuendoMarker>
visibleMarker(const QList<exporting::NuendoMarker> &visible, const QString &id);

// The marker's start as timecode with frames at its display rate (else the project's), or its
// engine timecode text when no frames can be counted at that rate.
[[nodiscard]] QString markerStartTimecode(const exporting::NuendoMarker &marker,
                                          double modelFrameRate,
                                          const exporting::NprParseResult *result);

[[nodiscard]] QList<MarkerRow> displayRows(const QList<exporting::NuendoMarker> &visible,
                                           exporting::NuendoExportModel &model,
                                           const exporting::NprParseResult *result);

[[nodiscard]] SelectedDetail selectedDetail(const QList<exporting::NuendoMarker> &visible,
                                            const std::optional<QString> &selectedMarkerID,
                                            exporting::NuendoExportModel &model,
                                            const exporting::NprParseResult *result);

// The shown description of the marker with that id, else the id itself, on one line as every
// name is shown.
[[nodiscard]] QString markerLabel(const QList<exporting::NuendoMarker> &visible, const QString &id);

// A time in seconds as timecode at the project's rate, else as "hh:mm:ss".
[[nodiscard]] QString timecodeText(double seconds, double modelFrameRate, bool dropFrame);

// How a suggestion's embedded Broadcast Wave start lines up with the marker's start.
[[nodiscard]] ColoredText timecodeLine(const exporting::AudioSuggestion &suggestion,
                                       const exporting::NuendoMarker *marker, double modelFrameRate,
                                       const exporting::NprParseResult *result);

// The same over the tab's context: its parse answer, model and view state.
[[nodiscard]] QList<exporting::NuendoMarker> visibleMarkers(const ExportTabContext &context);
// The visible markers that are ticked, in table order.
[[nodiscard]] QList<exporting::NuendoMarker> tickedMarkers(const ExportTabContext &context);
[[nodiscard]] QList<MarkerRow> displayRows(ExportTabContext &context);

} // namespace MarkerRows
} // namespace caddora::export_tab
