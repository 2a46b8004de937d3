/*
 * Builds the Export tab as a stacked widget that switches between the sign-in gate and a scrolling
 * column of cards, all sharing one ExportTabContext parented to the view. Session store changes
 * rerun render, which picks the page from the session's connection state. Context state changes
 * rerun presentSheets, which opens or closes the columns and audio pick sheets to match the state.
 * setActive and appear pass the tab's on-screen status to the context; each time the tab comes on
 * screen, appear applies the head plop setting and asks an idle engine for a health check.
 */
#include "NuendoExportView.h"

#include "AudioPickSheet.h"
#include "BetaBanner.h"
#include "ColumnsSheet.h"
#include "Divider.h"
#include "ExportButton.h"
#include "ExportFooter.h"
#include "ExportStatusRow.h"
#include "ExportTabContext.h"
#include "FilesCard.h"
#include "LogCard.h"
#include "NuendoEngineManager.h"
#include "OptionsCard.h"
#include "PreflightCard.h"
#include "ProjectOpening.h"
#include "ScrollingPage.h"
#include "SessionStore.h"
#include "SignInGate.h"
#include "SplitRow.h"
#include "Theme.h"

#include <QDialog>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace caddora::export_tab {

using ui::Caddora;

NuendoExportView::NuendoExportView(core::SessionStore &store, QWidget *parent)
    : NuendoExportView(store, exporting::NuendoEngineManager::shared(), parent)
{}

// Members initialise in declaration order, and m_context is declared before m_gate, so the gate is
// built from a context that already exists.
NuendoExportView::NuendoExportView(core::SessionStore &store,
                                   exporting::NuendoEngineManager &engine, QWidget *parent)
    : QWidget(parent)
    , m_context(new ExportTabContext(store, engine, this))
    , m_stack(new QStackedWidget)
    , m_gate(new SignInGate(*m_context))
    , m_content(nullptr)
{
    setObjectName(QStringLiteral("NuendoExportView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#NuendoExportView { background: %1; }")
                      .arg(Caddora::css(Caddora::bg())));
    // buildContent must run after the context exists, because every card takes it.
    m_content = buildContent();
    m_stack->addWidget(m_gate);
    m_stack->addWidget(m_content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    QObject::connect(&store, &core::SessionStore::changed, this, &NuendoExportView::render);
    connect(m_context, &ExportTabContext::stateChanged, this, &NuendoExportView::presentSheets);
    // This first call picks the right page for the current session before any change signal
    // arrives.
    render();
}

NuendoExportView::~NuendoExportView()
{
    // The sheets are the window's children; they must not outlive the context they use.
    delete m_columnsSheet;
    delete m_audioPickSheet;
}

QWidget *NuendoExportView::buildContent()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("column"));
    // The card column stops growing at 1500 pixels, however wide the window is.
    column->setMaximumWidth(1500);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(24, 14, 24, 14);
    items->setSpacing(8);
    m_logCard = new LogCard(*m_context);
    items->addWidget(new BetaBanner);
    items->addWidget(new FilesCard(*m_context));
    items->addWidget(new SplitRow(*m_context));
    items->addWidget(new OptionsCard(*m_context));
    items->addWidget(new PreflightCard(*m_context));
    items->addWidget(new ExportStatusRow(*m_context));
    items->addWidget(new ExportButton(*m_context));
    items->addWidget(m_logCard);
    items->addWidget(new ExportFooter(*m_context));
    items->addStretch(1);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ui::scrollingPage(column, Qt::ScrollBarAsNeeded), 1);
    layout->addWidget(ui::divider());
    return content;
}

void NuendoExportView::setActive(bool active)
{
    // This is computed before setActive changes the context, because afterwards isActive would
    // already report the new value; only a change from inactive to active counts.
    const bool cameOnScreen = active && !m_context->isActive();
    m_context->setActive(active);
    // Before the window first opens nothing is on screen yet.
    if (cameOnScreen && m_appeared)
        appear();
}

void NuendoExportView::appear()
{
    // Once this is set, later activations through setActive call appear too.
    m_appeared = true;
    applyPlopSetting(*m_context);
    exporting::NuendoEngineManager &engine = m_context->engine();
    // Checked once: an engine that has answered, parses or holds a project is left alone.
    if (m_context->isActive() && engine.state().is<exporting::NuendoEngineManager::State::Idle>())
        engine.checkHealth();
}

bool NuendoExportView::showsGate() const
{
    return m_stack->currentWidget() == m_gate;
}

void NuendoExportView::render()
{
    const bool connected = m_context->store().state().isConnected();
    // The cast gives both branches of the conditional the same pointer type.
    m_stack->setCurrentWidget(connected ? m_content : static_cast<QWidget *>(m_gate));
}

void NuendoExportView::presentSheets()
{
    ExportViewState &state = m_context->state();
    // Each clear lambda resets its own field and reports whether it was still set, so a sheet
    // closed after the state already dropped it does not notify again.
    presentSheet(
        m_columnsSheet, state.showColumns,
        [this]() -> QDialog * { return new ColumnsSheet(*m_context, this); },
        [](ExportViewState &closed) { return std::exchange(closed.showColumns, false); });
    presentSheet(
        m_audioPickSheet, state.audioPickMarkerID.has_value(),
        [this, &state]() -> QDialog * {
            // state is captured by reference; make runs at once inside presentSheet, while
            // audioPickMarkerID is known to be set.
            return new AudioPickSheet(*m_context, *state.audioPickMarkerID, this);
        },
        [](ExportViewState &closed) {
            return std::exchange(closed.audioPickMarkerID, std::nullopt).has_value();
        });
}

void NuendoExportView::presentSheet(QPointer<QDialog> &sheet, bool wanted,
                                    const std::function<QDialog *()> &make,
                                    const std::function<bool(ExportViewState &)> &clear)
{
    // Because the sheet deletes itself on close, the QPointer turns null, and the next time the
    // sheet is wanted it is rebuilt rather than reused.
    if (wanted && !sheet) {
        sheet = make();
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // When the user closes the sheet, clear brings the state in line; the resulting notify
        // reruns presentSheets, which then finds the field unset and opens nothing.
        connect(sheet, &QDialog::finished, this, [this, clear] {
            if (clear(m_context->state()))
                m_context->notifyStateChanged();
        });
        // open shows the sheet window-modal and returns at once, so presentSheets does not block.
        sheet->open();
    } else if (!wanted && sheet && sheet->isVisible()) {
        // The field is already clear here, so if closing reports finished, clear finds nothing to
        // reset and no further notify follows.
        sheet->close();
    }
}

} // namespace caddora::export_tab
