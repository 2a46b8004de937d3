#pragma once

#include "Preset.h"

#include <QList>
#include <QString>

#include <optional>

namespace caddora::convert_tab {

// Which of the service's scripts stands behind each card of the Convert tab. Every rule reads
// the list in the order the service sent it and compares ids and kinds exactly; nothing is
// cached, so a refreshed list is picked up at the next read.
namespace ScriptSelection {

using core::Preset;

// The id of the one script the video-normalise card runs, whatever its kind.
inline const QString videoNormaliseID = QStringLiteral("normalise-video-14lkfs");

// Kind "video" whose id does not contain "normalise": the CODEC choices.
[[nodiscard]] QList<Preset> videoPresets(const QList<Preset> &presets);
[[nodiscard]] std::optional<Preset> videoNormalisePreset(const QList<Preset> &presets);
[[nodiscard]] QList<Preset> normalisePresets(const QList<Preset> &presets);
// The first script of the kind.
[[nodiscard]] std::optional<Preset> firstOfKind(const QList<Preset> &presets, const QString &kind);
[[nodiscard]] std::optional<Preset> truepeakPreset(const QList<Preset> &presets);
[[nodiscard]] std::optional<Preset> downmixPreset(const QList<Preset> &presets);
[[nodiscard]] std::optional<Preset> splitMonoPreset(const QList<Preset> &presets);
[[nodiscard]] std::optional<Preset> combineMonoPreset(const QList<Preset> &presets);
[[nodiscard]] std::optional<Preset> m4aPreset(const QList<Preset> &presets);

// The choice whose id is picked, else the first choice; none without choices.
[[nodiscard]] std::optional<Preset> picked(const QList<Preset> &choices,
                                           const std::optional<QString> &pickedID);

// The picks after the list changed. The CODEC pick stays while any script of the list has its
// id; the loudness pick only while a loudness script has it. Otherwise the first choice's id.
[[nodiscard]] std::optional<QString> revalidatedVideoCodecID(const QList<Preset> &presets,
                                                             const std::optional<QString> &pick);
[[nodiscard]] std::optional<QString> revalidatedNormaliseID(const QList<Preset> &presets,
                                                            const std::optional<QString> &pick);

// The true-peak ceiling as shown ("−3", "−0.1" for the 0 choice) and as written into output
// names ("3", "0.1"). The minus sign is U+2212.
[[nodiscard]] QString tpAppliedLabel(int target);
[[nodiscard]] QString tpSuffixLabel(int target);
// The ceiling queued for the choice: 0 stands for −0.1 dBTP.
[[nodiscard]] double tpTargetValue(int target);

} // namespace ScriptSelection
} // namespace caddora::convert_tab
