#pragma once

#include "ExportSettings.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace caddora::core {
class SessionStore;
class UserDefaults;
} // namespace caddora::core

namespace caddora::exporting {
class NuendoEngineManager;
class NuendoExportModel;
class NuendoRunner;
struct NprParseResult;
} // namespace caddora::exporting

namespace caddora::export_tab {

// The one object every card and sheet of the Export tab is given: the tab's view state, the
// engine client, the export model, the runner, the session store, the user defaults and the
// ways out of the tab (file panels, the browser). Cards read it, write the state through
// state() and then call notifyStateChanged(); they refresh themselves on stateChanged(),
// model().changed(), engine().stateChanged()/logChanged() and runner().changed().
// Main thread only; it outlives every card and sheet of its tab.
class ExportTabContext : public QObject
{
    Q_OBJECT
public:
    // The file panels. Each answers an absolute path, or none when cancelled. Tests replace
    // them, so that no modal panel ever opens there.
    struct Choosers
    {
        // One existing file. The filter is a file-dialog filter ("Nuendo project (*.npr)").
        std::function<std::optional<QString>(QWidget *parent, const QString &message,
                                             const QString &filter)>
            openFile;
        // One existing folder.
        std::function<std::optional<QString>(QWidget *parent, const QString &message)>
            openFolder;
        // A save panel: the path the user confirmed (folder + typed name).
        struct SaveRequest
        {
            QString title;
            QString message;
            QString prompt;
            QString name;                         // preset in the name field
            std::optional<QString> startFolder;  // where the panel opens
        };
        std::function<std::optional<QString>(QWidget *parent, const SaveRequest &request)> save;
    };
    // Opens an address in the default browser.
    using URLOpener = std::function<void(const QUrl &)>;

    // The engine and the store must outlive the context.
    ExportTabContext(core::SessionStore &store, exporting::NuendoEngineManager &engine,
                     QObject *parent = nullptr);
    ~ExportTabContext() override;

    [[nodiscard]] const ExportViewState &state() const { return m_state; }
    // Write access; call notifyStateChanged() once the change is complete.
    [[nodiscard]] ExportViewState &state() { return m_state; }
    void notifyStateChanged();
    // A change to the view state that no card needs to redraw for (what only its writer shows,
    // as it already shows it): applied without stateChanged().
    void updateStateQuietly(const std::function<void(ExportViewState &)> &change)
    {
        change(m_state);
    }
    // Calls `render` on every change of the view state, the model or the engine, for as long as
    // `receiver` lives: what most cards and sheets draw depends on all three.
    void followChanges(QObject *receiver, const std::function<void()> &render) const;

    [[nodiscard]] core::SessionStore &store() const { return m_store; }
    [[nodiscard]] exporting::NuendoEngineManager &engine() const { return m_engine; }
    [[nodiscard]] exporting::NuendoExportModel &model() const { return *m_model; }
    [[nodiscard]] exporting::NuendoRunner &runner() const { return *m_runner; }
    [[nodiscard]] core::UserDefaults &defaults() const;

    // The last parse answer while the engine holds one (its state is done), else nullptr.
    [[nodiscard]] const exporting::NprParseResult *parseResult() const;
    // Hands one line to the engine's public log (the tab's Log card).
    void log(const QString &line) const;
    // The same as a callable for work that may outlive its caller: lines reach the log while
    // the engine lives.
    using Log = std::function<void(const QString &line)>;
    [[nodiscard]] Log engineLog() const;
    // The model's suggestion search also looks in the chosen output folder, if any.
    void searchOutputDirForSuggestions() const;

    // Raised whenever a project is opened or closed: work begun for an earlier one applies
    // nothing once it resumes.
    [[nodiscard]] qint64 projectGeneration() const { return m_projectGeneration; }
    qint64 advanceProjectGeneration() { return ++m_projectGeneration; }

    // True while the Export tab is the selected tab (set by the main window).
    [[nodiscard]] bool isActive() const { return m_isActive; }
    void setActive(bool active) { m_isActive = active; }

    void setChoosers(Choosers choosers) { m_choosers = std::move(choosers); }
    // The panels as the cards use them: none when cancelled, when the panel answers an empty
    // path or when no such panel is set.
    [[nodiscard]] std::optional<QString> chooseFile(QWidget *parent, const QString &message,
                                                    const QString &filter) const;
    [[nodiscard]] std::optional<QString> chooseFolder(QWidget *parent,
                                                      const QString &message) const;
    [[nodiscard]] std::optional<QString> chooseSavePath(QWidget *parent,
                                                        const Choosers::SaveRequest &request) const;
    void openURL(const QUrl &url) const;
    void setURLOpener(URLOpener opener) { m_urlOpener = std::move(opener); }

    // The system's own panels and browser.
    [[nodiscard]] static Choosers systemChoosers();

Q_SIGNALS:
    void stateChanged();

private:
    core::SessionStore &m_store;
    exporting::NuendoEngineManager &m_engine;
    exporting::NuendoExportModel *m_model;
    exporting::NuendoRunner *m_runner;
    ExportViewState m_state;
    bool m_isActive = false;
    qint64 m_projectGeneration = 0;
    Choosers m_choosers;
    URLOpener m_urlOpener;
};

} // namespace caddora::export_tab
