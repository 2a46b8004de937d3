/*
 * Decides, for each ticked marker, the one reason it needs attention if any, the file name the
 * export would write for it, and which markers have picture timing to confirm. It also builds the
 * short texts the preflight card shows. problems() and plannedNamePreview() both walk the ticked
 * list in its order and ask the model about each marker's audio, picture and files; the text
 * helpers only format counts and names.
 */
#include "Preflight.h"

#include "TextStyle.h"

#include <QDir>

namespace caddora::export_tab::Preflight {

using exporting::NuendoExportModel;
using exporting::NuendoMarker;
using exporting::NuendoRunner;

namespace {

// Checks run in a fixed order and the first that fits wins. A marker with audio but unconfirmed
// timing reports the timing, one with audio and no picture reports "No video source", and one with
// neither reports "No media".
std::optional<QString> reasonFor(const NuendoMarker &marker, NuendoExportModel &model)
{
    const QString id = marker.id();
    const bool audio = model.audioSource(id).has_value();
    const bool picture = model.videoResolution(id).has_value();
    if (ExportPlan::isSegmented(marker) && !audio)
        return QStringLiteral("Segmented picture needs attached audio");
    if (ExportPlan::timingUnconfirmed(model, marker))
        return QStringLiteral("Picture timing needs review");
    if (!picture && audio)
        return QStringLiteral("No video source");
    if (audio)
        return std::nullopt;
    if (!picture)
        return QStringLiteral("No media");
    // The picture is there and a candidate WAV waits for the user's word.
    if (!model.suggestions().value(id).isEmpty())
        return QStringLiteral("Audio suggestion to confirm");
    return QStringLiteral("No audio source");
}

} // namespace

QList<Problem> problems(const QList<NuendoMarker> &ticked, NuendoExportModel &model)
{
    QList<Problem> found;
    for (const NuendoMarker &marker : ticked) {
        if (std::optional<QString> reason = reasonFor(marker, model))
            found << Problem{marker, *reason};
    }
    return found;
}

QStringList plannedNamePreview(const QList<NuendoMarker> &ticked, NuendoExportModel &model,
                               const std::optional<QString> &folder, bool overwrite,
                               const StemFunction &stem)
{
    // No folder means no names at all, so the card's preview is hidden.
    if (!folder)
        return {};
    const QDir output(*folder);
    QStringList names;
    for (const NuendoMarker &marker : ticked) {
        const std::optional<QString> audio = model.audioSource(marker.id());
        QString name = NuendoRunner::sanitizedOutputName(
            stem(marker, audio), ExportPlan::pictureExtension(model, marker));
        // Only a name already on disk, as the model's cached check sees it, gets clashMark, and
        // only when overwriting is off.
        if (!overwrite && model.fileExistsCached(output.filePath(name)))
            name += clashMark;
        names << name;
    }
    return names;
}

QSet<QString> timingToConfirm(const QList<NuendoMarker> &ticked)
{
    QSet<QString> ids;
    for (const NuendoMarker &marker : ticked) {
        if (ExportPlan::timingNeedsReview(marker))
            ids.insert(marker.id());
    }
    return ids;
}

QString countsText(qsizetype ticked, qsizetype problems)
{
    return QString::number(ticked) + QStringLiteral(" ticked · ") +
           QString::number(ticked - problems) + QStringLiteral(" ready");
}

QString attentionText(qsizetype problems)
{
    return QString::number(problems) + QStringLiteral(" need attention");
}

QString previewText(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    QString text = QStringLiteral("→ ") + names.constFirst();
    if (names.size() >= 2)
        text += QStringLiteral(" + ") + QString::number(names.size() - 1) + QStringLiteral(" more");
    return text;
}

QString problemTitle(const NuendoMarker &marker)
{
    return ui::TextStyle::shownName(marker.tc + u' ' + marker.description);
}

} // namespace caddora::export_tab::Preflight
