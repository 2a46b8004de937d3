#pragma once

#include "ExportSettings.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace caddora::exporting {
struct NuendoMarker;
}

namespace caddora::export_tab {

class ExportTabContext;

// The file stem of one marker's clip under the naming options, given the WAV that supplies its
// audio (none when it has none).
using StemFunction = std::function<QString(const exporting::NuendoMarker &marker,
                                           const std::optional<QString> &audioURL)>;

// The file stem (no extension) of the clip of a marker: prefix + base + suffix, where the base
// is the master WAV's name without its extension (nameSource masterWav with audio) or else the
// marker's name; "/" and ":" become "-", and spaces and full stops are cut from both ends. When
// nothing is left, the marker's name unchanged.
[[nodiscard]] QString outputStem(const exporting::NuendoMarker &marker,
                                 const std::optional<QString> &audioURL, NameSource nameSource,
                                 const QString &prefix, const QString &suffix);
// The same with the tab's name source, prefix and suffix.
[[nodiscard]] QString outputStem(const ExportViewState &state,
                                 const exporting::NuendoMarker &marker,
                                 const std::optional<QString> &audioURL);
// The same as a function, holding a copy of the tab's naming options.
[[nodiscard]] StemFunction stemFor(const ExportViewState &state);

// The output folder panel: the folder the user navigated into becomes the export folder (the
// typed name is discarded), is saved and logged. A cancelled panel changes nothing.
void chooseOutput(ExportTabContext &context, QWidget *parent);

} // namespace caddora::export_tab
