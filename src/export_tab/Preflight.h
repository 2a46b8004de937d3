#pragma once

#include "ExportPlan.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::export_tab {

// The check of the ticked markers before an export: which need attention and why, and the
// names the export would write. Pure functions over their arguments and the export model; the
// export applies its own rules (ExportPlan) and reads the same timing confirmations.
namespace Preflight {

struct Problem
{
    exporting::NuendoMarker marker;
    QString reason;
};

inline constexpr qsizetype listedProblems = 5;
// Marks a planned name that is taken already: the export will write it with a number.
inline const QString clashMark = QStringLiteral(" → _q1…");

// At most one problem per ticked marker, in table order.
[[nodiscard]] QList<Problem> problems(const QList<exporting::NuendoMarker> &ticked,
                                      exporting::NuendoExportModel &model);
// The name each ticked marker's clip would get in the folder, marked when it is taken; empty
// without a folder.
[[nodiscard]] QStringList plannedNamePreview(const QList<exporting::NuendoMarker> &ticked,
                                             exporting::NuendoExportModel &model,
                                             const std::optional<QString> &folder, bool overwrite,
                                             const StemFunction &stem);
// The ids whose picture timing "Confirm all timing" confirms.
[[nodiscard]] QSet<QString> timingToConfirm(const QList<exporting::NuendoMarker> &ticked);

// "4 ticked · 3 ready"
[[nodiscard]] QString countsText(qsizetype ticked, qsizetype problems);
// "2 need attention"
[[nodiscard]] QString attentionText(qsizetype problems);
// "→ first.mov", or "→ first.mov + 2 more"; empty for no names.
[[nodiscard]] QString previewText(const QStringList &names);
// "<tc> <description>", on one line as every name is shown
[[nodiscard]] QString problemTitle(const exporting::NuendoMarker &marker);

} // namespace Preflight
} // namespace caddora::export_tab
