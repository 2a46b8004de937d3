/*
 * Picks the service's scripts for each Convert card by filtering the preset list on kind and id.
 * Every scan runs in list order, so the first match wins. Two private templates do the scanning:
 * allWhere keeps every match and firstWhere keeps the first. The public selectors are predicates
 * over them. picked and the revalidated functions keep an earlier choice only while its id is
 * still offered, else they fall back to the first choice.
 */
#include "ScriptSelection.h"

#include <algorithm>

namespace caddora::convert_tab::ScriptSelection {

namespace {

// Keeps the service's order; an empty list or no match gives an empty list.
template <typename Predicate>
QList<Preset> allWhere(const QList<Preset> &presets, Predicate predicate)
{
    QList<Preset> matching;
    std::copy_if(presets.cbegin(), presets.cend(), std::back_inserter(matching), predicate);
    return matching;
}

// Returns a copy of the first match, not a reference into the list.
template <typename Predicate>
std::optional<Preset> firstWhere(const QList<Preset> &presets, Predicate predicate)
{
    const auto found = std::find_if(presets.cbegin(), presets.cend(), predicate);
    return found == presets.cend() ? std::nullopt : std::optional<Preset>(*found);
}

bool hasID(const QList<Preset> &presets, const QString &id)
{
    return std::any_of(presets.cbegin(), presets.cend(),
                       [&](const Preset &preset) { return preset.id == id; });
}

// The revalidated functions return this directly, so an empty choice list clears the pick.
std::optional<QString> firstID(const QList<Preset> &choices)
{
    return choices.isEmpty() ? std::nullopt : std::optional<QString>(choices.front().id);
}

} // namespace

QList<Preset> videoPresets(const QList<Preset> &presets)
{
    return allWhere(presets, [](const Preset &preset) {
        // Any id containing the substring is dropped, not only videoNormaliseID, so the normalise
        // script never shows up as a codec even when its kind is video.
        return preset.kind == u"video" && !preset.id.contains(u"normalise");
    });
}

std::optional<Preset> videoNormalisePreset(const QList<Preset> &presets)
{
    return firstWhere(presets, [](const Preset &preset) { return preset.id == videoNormaliseID; });
}

QList<Preset> normalisePresets(const QList<Preset> &presets)
{
    return allWhere(presets, [](const Preset &preset) { return preset.kind == u"normalise"; });
}

std::optional<Preset> firstOfKind(const QList<Preset> &presets, const QString &kind)
{
    return firstWhere(presets, [&](const Preset &preset) { return preset.kind == kind; });
}

std::optional<Preset> truepeakPreset(const QList<Preset> &presets)
{
    return firstOfKind(presets, QStringLiteral("truepeak"));
}

std::optional<Preset> downmixPreset(const QList<Preset> &presets)
{
    return firstOfKind(presets, QStringLiteral("downmix"));
}

std::optional<Preset> splitMonoPreset(const QList<Preset> &presets)
{
    return firstOfKind(presets, QStringLiteral("split-mono"));
}

std::optional<Preset> combineMonoPreset(const QList<Preset> &presets)
{
    return firstOfKind(presets, QStringLiteral("combine-mono"));
}

std::optional<Preset> m4aPreset(const QList<Preset> &presets)
{
    return firstOfKind(presets, QStringLiteral("audio"));
}

std::optional<Preset> picked(const QList<Preset> &choices, const std::optional<QString> &pickedID)
{
    if (pickedID) {
        // A pick that is no longer among the choices falls through: pick "b" with choices [a, c]
        // gives a.
        if (auto match = firstWhere(choices, [&](const Preset &p) { return p.id == *pickedID; }))
            return match;
    }
    return choices.isEmpty() ? std::nullopt : std::optional<Preset>(choices.front());
}

std::optional<QString> revalidatedVideoCodecID(const QList<Preset> &presets,
                                               const std::optional<QString> &pick)
{
    // Checked against the whole list rather than videoPresets, so a pick naming a script of
    // another kind still stays; only the fallback is drawn from the codec choices.
    if (pick && hasID(presets, *pick))
        return pick;
    return firstID(videoPresets(presets));
}

std::optional<QString> revalidatedNormaliseID(const QList<Preset> &presets,
                                              const std::optional<QString> &pick)
{
    const QList<Preset> choices = normalisePresets(presets);
    if (pick && hasID(choices, *pick))
        return pick;
    return firstID(choices);
}

QString tpAppliedLabel(int target)
{
    // Target -3 gives suffix "3" and label "−3"; target 0 gives "0.1" and "−0.1".
    return QChar(0x2212) + tpSuffixLabel(target);
}

QString tpSuffixLabel(int target)
{
    return target == 0 ? QStringLiteral("0.1") : QString::number(-target);
}

double tpTargetValue(int target)
{
    // Any target other than 0 passes through unchanged, so -3 queues -3.0.
    return target == 0 ? -0.1 : double(target);
}

} // namespace caddora::convert_tab::ScriptSelection
