#pragma once

#include "MarkerRows.h"
#include "NuendoTrack.h"

#include <QList>
#include <QString>

#include <optional>

namespace caddora::export_tab {

// The master-track choice of the tracks card as pure functions of the project's tracks.
namespace TrackChoice {

// The tracks of the parse answer, in answer order; none without an answer.
[[nodiscard]] QList<exporting::NuendoTrack> tracks(const exporting::NprParseResult *result);
// The first track whose name equals the text ignoring letter case, in the track's own spelling.
[[nodiscard]] std::optional<QString> trackNamed(const QString &name,
                                                const QList<exporting::NuendoTrack> &tracks);
// What a typed name stores: the matching track's spelling, else the text as typed (blanks and
// tabs cut), with the track to highlight.
struct TypedChoice
{
    std::optional<QString> selectedTrack;
    QString preference;
    bool operator==(const TypedChoice &) const = default;
};
[[nodiscard]] TypedChoice typedChoice(const QString &input,
                                      const QList<exporting::NuendoTrack> &tracks);
// The log line of a preference put in force.
[[nodiscard]] QString preferenceLogLine(const QString &preference);
// How the preference in force resolves against the project's tracks.
[[nodiscard]] ColoredText masterTrackStatus(const QString &preference,
                                            const QList<exporting::NuendoTrack> &tracks);

} // namespace TrackChoice
} // namespace caddora::export_tab
