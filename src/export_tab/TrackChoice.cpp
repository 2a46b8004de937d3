/*
 * Resolves master-track names against a parsed project's tracks, ignoring letter case for exact
 * matches and keeping the track's own spelling. typedChoice turns typed text into the preference
 * to store, and masterTrackStatus describes how a preference in force resolves: nothing, an exact
 * track, partial matches from NuendoSuggest, or none at all.
 */
#include "TrackChoice.h"

#include "Blanks.h"
#include "NuendoSuggest.h"
#include "Theme.h"

namespace caddora::export_tab::TrackChoice {

using exporting::NuendoTrack;
using ui::Caddora;

QList<NuendoTrack> tracks(const exporting::NprParseResult *result)
{
    // A null answer and an answer without a track list both give an empty list.
    return result && result->tracks ? *result->tracks : QList<NuendoTrack>();
}

namespace {

// The first track whose name equals this one ignoring letter case.
const NuendoTrack *findTrack(const QString &name, const QList<NuendoTrack> &tracks)
{
    // List order decides: with tracks "Print" and "PRINT", the name "print" finds "Print".
    for (const NuendoTrack &track : tracks) {
        if (track.name.compare(name, Qt::CaseInsensitive) == 0)
            return &track;
    }
    return nullptr;
}

} // namespace

std::optional<QString> trackNamed(const QString &name, const QList<NuendoTrack> &tracks)
{
    // The track's spelling replaces the caller's: "PRINT" against a track "Print" gives "Print".
    if (const NuendoTrack *track = findTrack(name, tracks))
        return track->name;
    return std::nullopt;
}

TypedChoice typedChoice(const QString &input, const QList<NuendoTrack> &tracks)
{
    // Blanks and tabs are cut before matching, so " print " matches a track "Print".
    const QString typed = core::trimBlanksAndTabs(input);
    TypedChoice choice;
    choice.selectedTrack = trackNamed(typed, tracks);
    // Without an exact track the trimmed text itself is stored: "print" against only "Printmaster"
    // stores "print" with no track selected.
    choice.preference = choice.selectedTrack.value_or(typed);
    return choice;
}

QString preferenceLogLine(const QString &preference)
{
    // An empty preference is the automatic row's choice.
    if (preference.isEmpty())
        return QStringLiteral("master audio track → auto (name match)");
    return QStringLiteral("master audio track → ") + preference;
}

ColoredText masterTrackStatus(const QString &preference, const QList<NuendoTrack> &tracks)
{
    const QString p = core::trimBlanksAndTabs(preference);
    // Blank after trimming reads as no preference.
    if (p.isEmpty())
        return {QStringLiteral("No master track — matching by file name."), Caddora::muted()};
    // An exact match ignoring case reports the track's event count.
    if (const NuendoTrack *track = findTrack(p, tracks)) {
        return {QStringLiteral("Active: ") + track->name + QStringLiteral(" (") +
                    QString::number(track->count) + QStringLiteral(" events)"),
                Caddora::green()};
    }
    // Partial matches are collected only when no track has the exact name.
    QStringList matching;
    for (const NuendoTrack &track : tracks) {
        if (exporting::NuendoSuggest::trackMatchesPreference(track.name, p))
            matching.append(track.name);
    }
    const QString quoted = u'"' + p + u'"';
    if (matching.isEmpty()) {
        return {QStringLiteral("Active: ") + quoted +
                    QStringLiteral(" — no track matches in this project; matching by file name."),
                Caddora::muted()};
    }
    // At most three names are listed; five matches show three and " +2 more".
    QString text = QStringLiteral("Active: ") + quoted + QStringLiteral(" → ") +
                   matching.mid(0, 3).join(QStringLiteral(", "));
    if (matching.size() > 3)
        text +=
            QStringLiteral(" +") + QString::number(matching.size() - 3) + QStringLiteral(" more");
    return {text, Caddora::green()};
}

} // namespace caddora::export_tab::TrackChoice
