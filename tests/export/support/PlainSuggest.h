#pragma once

#include "AudioSuggestion.h"
#include "FileNameInfo.h"
#include "WavProbe.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The name facts and the audio suggestions worked out the slow, literal way: every file of every
// marker, one rule after another, no index and no shortcut. The engine's own code is compared
// with it on generated trees.
namespace caddora::test::PlainSuggest {

using exporting::AudioSuggestion;
using exporting::FileNameInfo;
using exporting::NuendoSuggest::WavProbe;

// One record per path, each built on its own.
[[nodiscard]] QHash<QString, FileNameInfo> index(const QStringList &paths);

[[nodiscard]] QList<AudioSuggestion>
suggestForMarker(const QString &description, qint64 markerStartMs,
                 std::optional<qint64> markerEndMs, const QStringList &files,
                 const QHash<QString, WavProbe> *probes,
                 const QHash<QString, FileNameInfo> *fileInfo, qsizetype limit);

} // namespace caddora::test::PlainSuggest
