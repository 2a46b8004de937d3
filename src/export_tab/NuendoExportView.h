#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace caddora::core {
class SessionStore;
}

namespace caddora::exporting {
class NuendoEngineManager;
}

namespace caddora::export_tab {

class ExportTabContext;
struct ExportViewState;
class LogCard;
class SignInGate;

// The Export tab. While nobody is signed in it shows only the sign-in gate; otherwise a
// scrolling column of its cards in a fixed order:
//   1 the beta banner, 2 the Files card, 3 the tracks and markers cards side by side,
//   4 the Options card, 5 the Preflight card, 6 the status row, 7 the export button,
//   8 the Log card, 9 the footer.
// Every card is built with the tab's ExportTabContext, which holds the state they share. The
// columns sheet shows while state().showColumns is set, the audio pick sheet while
// state().audioPickMarkerID is; closing a sheet clears its field.
class NuendoExportView : public QWidget
{
    Q_OBJECT
public:
    // The engine is the process's one client unless a test gives its own.
    explicit NuendoExportView(core::SessionStore &store, QWidget *parent = nullptr);
    NuendoExportView(core::SessionStore &store, exporting::NuendoEngineManager &engine,
                     QWidget *parent = nullptr);
    ~NuendoExportView() override;

    [[nodiscard]] ExportTabContext &context() const { return *m_context; }

    // Set by the main window: true while the Export tab is the selected tab. Becoming active
    // is the tab coming on screen.
    void setActive(bool active);
    // The tab comes on screen (the main window calls it when it first opens, then every
    // activation does): the head plop setting reaches the model, and an engine that has not
    // been asked yet is checked while the tab is the selected one.
    void appear();

    [[nodiscard]] bool showsGate() const;
    [[nodiscard]] SignInGate *gate() const { return m_gate; }
    [[nodiscard]] LogCard *logCard() const { return m_logCard; }
    [[nodiscard]] QDialog *columnsSheet() const { return m_columnsSheet; }
    [[nodiscard]] QDialog *audioPickSheet() const { return m_audioPickSheet; }

private:
    QWidget *buildContent();
    void presentSheets();
    // Opens the sheet `make` builds while `wanted` and closes it once not. A sheet the user
    // closes runs `clear` on the state, which says whether its field was still set.
    void presentSheet(QPointer<QDialog> &sheet, bool wanted,
                      const std::function<QDialog *()> &make,
                      const std::function<bool(ExportViewState &)> &clear);
    void render();

    ExportTabContext *m_context;
    QStackedWidget *m_stack;
    SignInGate *m_gate;
    QWidget *m_content;
    LogCard *m_logCard = nullptr;
    bool m_appeared = false;
    QPointer<QDialog> m_columnsSheet;
    QPointer<QDialog> m_audioPickSheet;
};

} // namespace caddora::export_tab
