/*
 * Scores track names by master-like tokens and tests them against a preferred name.
 */
#include "NuendoSuggest.h"

#include "Blanks.h"

#include <algorithm>

namespace caddora::exporting::NuendoSuggest {

namespace {

// The first rule that holds wins, so "mstrmix" scores 300. The first two rules match inside a
// token, the last two only a whole token.
qint64 tokenScore(const QString &token)
{
    if (token.contains(QLatin1String("mstr")))
        return 300;
    if (token.contains(QLatin1String("master")))
        return 250;
    if (token == QLatin1String("print"))
        return 220;
    if (token == QLatin1String("mix"))
        return 150;
    return 0;
}

} // namespace

// Only the best single token counts. A "wav" token adds 20 only to a name already scoring, so
// print and wav give 240.
qint64 preferredAudioTrackScore(const QString &trackName)
{
    const QStringList words = tokens(trackName);
    qint64 score = 0;
    for (const QString &token : words)
        score = std::max(score, tokenScore(token));
    if (score > 0 && words.contains(QLatin1String("wav")))
        score += 20;
    return score;
}

// A match is the whole trimmed name, case-blind, or any token starting with the preference. An
// empty preference matches nothing.
bool trackMatchesPreference(const QString &trackName, const QString &preference)
{
    const QString wanted = core::trimBlanksAndTabs(preference).toLower();
    if (wanted.isEmpty())
        return false;
    if (core::trimBlanksAndTabs(trackName).toLower() == wanted)
        return true;
    const QStringList words = tokens(trackName);
    return std::any_of(words.begin(), words.end(),
                       [&wanted](const QString &token) { return token.startsWith(wanted); });
}

} // namespace caddora::exporting::NuendoSuggest
