/*
 * Turns a marker and its audio into the file stem of its clip under the tab's naming options, and
 * runs the output folder panel. stemFor copies the name source, prefix and suffix into a closure,
 * so a plan built with it ignores later edits to the state. chooseOutput stores the chosen folder
 * in the view state and in the saved defaults.
 */
#include "ExportNaming.h"

#include "ExportTabContext.h"
#include "NuendoMarker.h"
#include "NuendoRunner.h"
#include "UserDefaults.h"

#include <QDir>

namespace caddora::export_tab {

namespace {

// The last path component without its extension; a leading dot starts no extension.
QString nameWithoutExtension(const QString &path)
{
    // Only "/" separates: "a/b/take.01.wav" gives the name "take.01.wav".
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The last dot splits, so "take.01.wav" gives "take.01"; dot 0 keeps ".hidden" whole, and no
    // dot (-1) keeps the name.
    return dot > 0 ? name.left(dot) : name;
}

// The folder that holds a path; "/" for a path right under the root.
QString parentFolder(const QString &path)
{
    // cleanPath drops a trailing slash, so "/a/b/" gives "/a"; "/file" has its slash at 0 and
    // "file" has none, and both give "/".
    const QString clean = QDir::cleanPath(path);
    const qsizetype slash = clean.lastIndexOf(u'/');
    return slash > 0 ? clean.left(slash) : QStringLiteral("/");
}

} // namespace

QString outputStem(const exporting::NuendoMarker &marker, const std::optional<QString> &audioURL,
                   NameSource nameSource, const QString &prefix, const QString &suffix)
{
    QString base;
    // The marker's name is used when the source is the marker, when there is no audio, or when the
    // audio path ends in an empty component.
    if (nameSource == NameSource::masterWav && audioURL)
        base = nameWithoutExtension(*audioURL);
    if (base.isEmpty())
        base = marker.description;
    QString stem = prefix + base + suffix;
    // Prefix "A:" with base "Take/1" gives "A-Take-1".
    stem.replace(u'/', u'-');
    stem.replace(u':', u'-');
    stem = exporting::NuendoRunner::trimSpacesAndDots(stem);
    // A stem of only spaces or dots falls back to the marker's raw name, which keeps its own "/"
    // and ":".
    return stem.isEmpty() ? marker.description : stem;
}

QString outputStem(const ExportViewState &state, const exporting::NuendoMarker &marker,
                   const std::optional<QString> &audioURL)
{
    return outputStem(marker, audioURL, state.nameSource, state.namePrefix, state.nameSuffix);
}

StemFunction stemFor(const ExportViewState &state)
{
    return [source = state.nameSource, prefix = state.namePrefix, suffix = state.nameSuffix](
               const exporting::NuendoMarker &marker, const std::optional<QString> &audioURL) {
        return outputStem(marker, audioURL, source, prefix, suffix);
    };
}

void chooseOutput(ExportTabContext &context, QWidget *parent)
{
    ExportTabContext::Choosers::SaveRequest request;
    request.title = QStringLiteral("Choose the export output folder");
    request.message =
        QStringLiteral("Navigate to — or create — the folder that should receive the exports.");
    request.prompt = QStringLiteral("Choose");
    request.name = QStringLiteral("Caddora Exports");
    // The panel opens in the current output folder, which may be unset.
    request.startFolder = context.state().outputDir;
    const std::optional<QString> chosen = context.chooseSavePath(parent, request);
    if (!chosen)
        return;
    // Only the folder the panel was in is kept; the typed name is dropped.
    const QString folder = parentFolder(*chosen);
    context.state().outputDir = folder;
    // Saved to the defaults so the choice outlasts the session, then the view is told to read the
    // state again.
    context.defaults().setValue(ExportKeys::outputDir, folder);
    context.log(QStringLiteral("Output folder → ") + folder);
    context.notifyStateChanged();
}

} // namespace caddora::export_tab
