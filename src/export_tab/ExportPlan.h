#pragma once

#include "ExportNaming.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoMarker.h"
#include "NuendoRunner.h"
#include "WavProbe.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::export_tab {

// What the export action decides before and after a run: which markers become export requests
// and why the others are held back, where the clips go, and the texts of the button, the status
// row and the closing notice. Pure functions over their arguments and the export model.
namespace ExportPlan {

inline const QString activeJobKey = QStringLiteral("Nuendo Export");
inline const QString usageProcessKey = QStringLiteral("nuendo:export");

// The visible markers whose ids are ticked, in table order.
[[nodiscard]] QList<exporting::NuendoMarker>
tickedMarkers(const QList<exporting::NuendoMarker> &visible, const QSet<QString> &checkedKeys);

// What the button and the status row are drawn from.
struct ActionFacts
{
    exporting::NuendoEngineManager::State engine;
    bool running = false; // the runner is cutting clips
    bool busy = false;    // an export task is under way (the run or its usage reports)
    QString progressText; // the runner's
    bool scanning = false;
    bool hasProject = false;
    qsizetype checkedCount = 0;
    qsizetype visibleRangeCount = 0;
};

[[nodiscard]] bool canExport(const ActionFacts &facts);
// While the runner cuts clips the button stops it.
[[nodiscard]] bool canStop(const ActionFacts &facts);
[[nodiscard]] QString exportLabel(const ActionFacts &facts);
[[nodiscard]] QString statusText(const ActionFacts &facts);
// Whether the progress strip moves.
[[nodiscard]] bool showsProgress(const ActionFacts &facts);

// Where a marker's sound starts inside its WAV and how much of it the clip takes.
struct AudioPlacement
{
    std::optional<qint64> startMs;
    std::optional<qint64> durationMs;
    std::optional<qint64> originalDurationMs; // the WAV's length
    std::optional<QString> logLine;
};

// How far past the marker's end a WAV's sound may run and still be the marker's own (spot)
// master, played to its end under the held last frame.
inline constexpr qint64 spotMasterTailMs = 10000;

// wav: the marker's audio file; probe: its header facts; source: what the master-audio search
// found for the marker, if anything. Times in milliseconds. The sound runs from the offset to the
// WAV's end when that end lies at most spotMasterTailMs past the marker's end; a longer recording
// gives the clip the marker's length of it.
[[nodiscard]] AudioPlacement
placeAudio(const QString &wav, const exporting::NuendoSuggest::WavProbe &probe,
           const std::optional<exporting::NuendoExportModel::AudioSourceInfo> &source,
           qint64 markerStartMs, qint64 clipStartMs, qint64 clipEndMs, qint64 plopMs);

struct PictureWindow
{
    qint64 inMs = 0;
    qint64 outMs = 0;
};

// The part of a single picture file that the clip shows.
[[nodiscard]] PictureWindow pictureWindow(exporting::NuendoExportModel::VideoResolution::Kind kind,
                                          const exporting::NuendoMarker &marker,
                                          qint64 clipStartMs, qint64 clipEndMs);

// Two or more picture segments.
[[nodiscard]] bool isSegmented(const exporting::NuendoMarker &marker);
// A parsed head gap without pip evidence, which the user must confirm.
[[nodiscard]] bool timingNeedsReview(const exporting::NuendoMarker &marker);
// Its timing needs review and the user has not confirmed it: the export holds it back.
[[nodiscard]] bool timingUnconfirmed(const exporting::NuendoExportModel &model,
                                     const exporting::NuendoMarker &marker);

// The extension of the picture file a marker's clip is cut from (the first segment's for a
// segmented marker), which the clip's name takes: both the name preview and the export use it.
[[nodiscard]] QString pictureExtension(exporting::NuendoExportModel &model,
                                       const exporting::NuendoMarker &marker);

// The chosen folder, else "EXPORTS" beside the project; none without either.
[[nodiscard]] std::optional<QString> outputFolder(const std::optional<QString> &outputDir,
                                                  const std::optional<QString> &projectURL);

// The requests for the ticked markers, the count of those held back and the log lines, in the
// order they are written.
struct Plan
{
    QList<exporting::NuendoRunner::ExportInput> inputs;
    qint64 skippedBeforeStart = 0;
    QStringList logLines;
};

[[nodiscard]] Plan plan(const QList<exporting::NuendoMarker> &ticked,
                        exporting::NuendoExportModel &model, const StemFunction &stem);

[[nodiscard]] QString nothingToExportNotice(qint64 skippedBeforeStart);
[[nodiscard]] QString nothingToExportLine(qint64 skippedBeforeStart);
[[nodiscard]] QString finishedNotice(const exporting::NuendoRunner::ExportOutcome &outcome,
                                     qint64 skippedBeforeStart);

} // namespace ExportPlan
} // namespace caddora::export_tab
