/*
 * Builds the Export tab's shared context. It creates the export model and runner as its own
 * children, reads the starting view state from the standard user defaults, and installs the system
 * file panels and the desktop browser opener. The chooser wrappers turn an empty answer into none,
 * so cards see only a real path or a cancel. followChanges ties one render callback to the state,
 * model and engine signals. engineLog hands out a logger guarded by a QPointer, so work that
 * finishes after the engine is gone drops its lines.
 */
#include "ExportTabContext.h"

#include "FileChooser.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoRunner.h"
#include "SessionStore.h"
#include "UserDefaults.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

namespace caddora::export_tab {

namespace {

// A cancel gives none. A URL that is not a local file converts to an empty path, which
// chooseFolder then treats as none.
std::optional<QString> openFolder(QWidget *parent, const QString &message)
{
    const std::optional<QUrl> folder = ui::FileChooser::chooseFolder(parent, message);
    if (!folder)
        return std::nullopt;
    return folder->toLocalFile();
}

// The panel lives on the stack and runs modally, so it is gone when the function returns; its
// title, start folder, button text, look-in label and preset name all come from the request.
std::optional<QString> save(QWidget *parent, const ExportTabContext::Choosers::SaveRequest &request)
{
    QFileDialog panel(parent, request.title);
    ui::FileChooser::prepare(panel);
    if (request.startFolder)
        panel.setDirectory(*request.startFolder);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setLabelText(QFileDialog::Accept, request.prompt);
    panel.setLabelText(QFileDialog::LookIn, request.message);
    panel.selectFile(request.name);
    // A rejected panel, or one with no selected file, gives none; otherwise the first selection is
    // returned.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

} // namespace

ExportTabContext::ExportTabContext(core::SessionStore &store,
                                   exporting::NuendoEngineManager &engine, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_engine(engine)
    , m_model(new exporting::NuendoExportModel(this))
    , m_runner(new exporting::NuendoRunner(this))
    , m_state(readExportViewState(core::UserDefaults::standard()))
    , m_choosers(systemChoosers())
    , m_urlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{}

ExportTabContext::~ExportTabContext() = default;

void ExportTabContext::followChanges(QObject *receiver, const std::function<void()> &render) const
{
    // Each connection uses the receiver as its context, so Qt drops it when the receiver is
    // destroyed. A change that raises more than one of these signals calls render once per signal.
    connect(this, &ExportTabContext::stateChanged, receiver, render);
    connect(m_model, &exporting::NuendoExportModel::changed, receiver, render);
    connect(&m_engine, &exporting::NuendoEngineManager::stateChanged, receiver, render);
}

void ExportTabContext::notifyStateChanged()
{
    Q_EMIT stateChanged();
}

core::UserDefaults &ExportTabContext::defaults() const
{
    return core::UserDefaults::standard();
}

const exporting::NprParseResult *ExportTabContext::parseResult() const
{
    return m_engine.state().doneResult();
}

void ExportTabContext::log(const QString &line) const
{
    m_engine.appendPublic(line);
}

ExportTabContext::Log ExportTabContext::engineLog() const
{
    // The QPointer becomes null once the engine is destroyed, so a late call does nothing instead
    // of touching a freed object.
    return [engine = QPointer<exporting::NuendoEngineManager>(&m_engine)](const QString &line) {
        if (engine)
            engine->appendPublic(line);
    };
}

void ExportTabContext::searchOutputDirForSuggestions() const
{
    // When no output folder is set, an empty list is passed.
    m_model->setSuggestionExtraDirs(m_state.outputDir ? QStringList{*m_state.outputDir}
                                                      : QStringList());
}

namespace {

// Example: a panel answering "" gives none, "/tmp/a" passes through unchanged, and none stays
// none.
std::optional<QString> nonEmpty(std::optional<QString> path)
{
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> ExportTabContext::chooseFile(QWidget *parent, const QString &message,
                                                    const QString &filter) const
{
    // An unset chooser gives none, so calling an empty std::function, which would throw
    // bad_function_call, is never attempted.
    return m_choosers.openFile ? nonEmpty(m_choosers.openFile(parent, message, filter))
                               : std::nullopt;
}

std::optional<QString> ExportTabContext::chooseFolder(QWidget *parent, const QString &message) const
{
    return m_choosers.openFolder ? nonEmpty(m_choosers.openFolder(parent, message)) : std::nullopt;
}

std::optional<QString> ExportTabContext::chooseSavePath(QWidget *parent,
                                                        const Choosers::SaveRequest &request) const
{
    return m_choosers.save ? nonEmpty(m_choosers.save(parent, request)) : std::nullopt;
}

void ExportTabContext::openURL(const QUrl &url) const
{
    // Without an opener, for instance after a test installs an empty one, the URL is silently
    // ignored.
    if (m_urlOpener)
        m_urlOpener(url);
}

ExportTabContext::Choosers ExportTabContext::systemChoosers()
{
    // openFile goes straight to FileChooser, while the folder and save panels go through the local
    // adapters above.
    return {&ui::FileChooser::chooseFile, &openFolder, &save};
}

} // namespace caddora::export_tab
