#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace caddora::core {
class UserDefaults;
}

namespace caddora::export_tab {

// The Export tab's user-defaults keys: the one place that names them.
namespace ExportKeys {
// String: absolute path of the export folder.
inline const QString outputDir = QStringLiteral("nprOutputDir");
// Array of String: the marker table's column ids in their order.
inline const QString markerColumnOrder = QStringLiteral("nprMarkerColumnOrder");
// Dictionary column id → width in points.
inline const QString markerColumnWidths = QStringLiteral("nprMarkerColumnWidths");
// String: a NameSource raw value.
inline const QString nameSource = QStringLiteral("nprNameSource");
inline const QString namePrefix = QStringLiteral("nprNamePrefix");
inline const QString nameSuffix = QStringLiteral("nprNameSuffix");
inline const QString showPageMarkers = QStringLiteral("nprShowPageMarkers");
inline const QString overwrite = QStringLiteral("nprOverwrite");
inline const QString normalize = QStringLiteral("nprNormalize");
// Bool: the user has made a head plop choice of their own.
inline const QString removePlopSet = QStringLiteral("nprRemovePlopSet");
// Bool: the cut; counts only while removePlopSet is true.
inline const QString removePlop = QStringLiteral("nprRemovePlop");
// Integer: head plop frames, never below 0.
inline const QString customPlopFrames = QStringLiteral("nprCustomPlopFrames");
// String: the master audio track's name; empty chooses it automatically.
inline const QString masterTrack = QStringLiteral("nprMasterTrack");
} // namespace ExportKeys

// What names an exported clip: the master WAV or the marker.
enum class NameSource { masterWav, marker };

inline constexpr NameSource allNameSources[] = {NameSource::masterWav, NameSource::marker};
// "masterWav", "marker": the persisted value.
[[nodiscard]] QString rawValue(NameSource source);
// Exactly one of the raw values; none for anything else.
[[nodiscard]] std::optional<NameSource> nameSourceFromRawValue(const QString &raw);
// "Master WAV name", "Marker name".
[[nodiscard]] QString label(NameSource source);

// The marker table's column ids in their default order.
[[nodiscard]] const QStringList &knownColumnIDs();
// The stored ids that are known, in stored order, then every known id missing, in default order.
[[nodiscard]] QStringList mergeColumnOrder(const QStringList &stored);

inline constexpr qint64 defaultPlopFrames = 48;
// A head plop longer than this is no plop; larger counts are clamped before they become time.
inline constexpr qint64 maxPlopFrames = 10000;

// The Export tab's view state. Files are absolute paths.
struct ExportViewState
{
    std::optional<QString> projectURL;      // the open project file
    std::optional<QString> outputDir;       // the chosen export folder
    QSet<QString> checkedKeys;              // ids of the ticked markers
    std::optional<QString> selectedMarkerID; // selected in the marker table
    std::optional<QString> selectedTrack;   // highlighted row of the track list
    QString masterTrackInput;               // typed master track name
    bool showPageMarkers = false;
    bool overwrite = false;
    bool normalize = false;
    QStringList columnOrder = knownColumnIDs();
    bool showColumns = false;                 // the columns sheet is shown
    std::optional<QString> suggestionMarkerID; // marker whose suggestions are looked at
    std::optional<QString> audioPickMarkerID;  // marker whose audio pick sheet is shown
    NameSource nameSource = NameSource::masterWav;
    QString namePrefix;
    QString nameSuffix;
    bool removePlop = true;
    qint64 plopFrames = defaultPlopFrames;
    std::optional<QString> exportNotice; // one-line notice of the last export attempt
    QString signInKey;                   // typed into the sign-in gate

    bool operator==(const ExportViewState &) const = default;
};

// The state a new tab starts from: the keys read as the tab reads them; a stored export folder
// that no longer exists is dropped.
[[nodiscard]] ExportViewState readExportViewState(const core::UserDefaults &defaults);

} // namespace caddora::export_tab
