#pragma once

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace caddora::exporting {
struct NprParseResult;
struct NuendoTrack;
} // namespace caddora::exporting

namespace caddora::export_tab {

class ExportTabContext;

// The frame rate assumed when the engine's answer has no project record.
inline constexpr double fallbackFrameRate = 23.976;

// "H:MM:SS" of a length; a negative length reads 0:00:00.
[[nodiscard]] QString formatDuration(qint64 ms);
// The Files card's summary of a parsed project ("Nuendo 13.0.40 · 48000 Hz · length 0:42:10 ·
// 12 range markers · 3 video events · 240 audio events"); none without an answer or without
// anything to say.
[[nodiscard]] std::optional<QString> projectInfoLine(const exporting::NprParseResult *result);
// The frame-rate caption: "—" without a project, else the rate with " fps (project)" or, for a
// drop-frame answer, " df (project)".
[[nodiscard]] QString projectRateDisplay(const std::optional<QString> &projectURL,
                                         double frameRate,
                                         const exporting::NprParseResult *result);
// Whether a project at this rate gets the head plop cut by default: every rate but 25 fps.
[[nodiscard]] bool plopCutByDefault(double frameRate);

// The master track a parsed project starts with.
struct MasterTrackDefault
{
    std::optional<QString> selectedTrack; // the track's own spelling
    QString input;                        // the typed name
    QString preference;                   // the model's preference; empty is automatic
    bool operator==(const MasterTrackDefault &) const = default;
};
// With a saved name: the first track equal to it ignoring case. Without: the first track of the
// highest positive name score, or automatic when no track scores.
[[nodiscard]] MasterTrackDefault masterTrackDefault(const QString &saved,
                                                    const QList<exporting::NuendoTrack> &tracks);

// The head plop settings of the state reach the model (frames clamped to 0…maxPlopFrames, none
// while the cut is off), are saved and logged.
void applyPlopSetting(ExportTabContext &context);

// The project panel; a chosen file is opened.
void chooseProject(ExportTabContext &context, QWidget *parent);
// Forgets the open project and has the engine parse this one, then applies the answer's
// defaults and matches master audio and picture. The first part runs before this returns; a
// project closed or replaced meanwhile gets nothing from the rest.
QCoro::Task<> openProject(ExportTabContext &context, QString path);
// The media folder panel; with a project open, its audio and picture are matched again there.
QCoro::Task<> chooseMedia(ExportTabContext &context, QWidget *parent);
// Closes the project; the remembered track and the plop settings stay.
void closeProject(ExportTabContext &context);

} // namespace caddora::export_tab
