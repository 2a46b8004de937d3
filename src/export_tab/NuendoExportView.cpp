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
#include "SessionStore.h"
#include "SignInGate.h"
#include "SplitRow.h"
#include "Theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

namespace {

// Holds a place of the column until its card is built; takes no room.
QWidget *placeholder(const QString &name)
{
    auto *empty = new QWidget;
    empty->setObjectName(name);
    empty->hide();
    return empty;
}

} // namespace

NuendoExportView::NuendoExportView(core::SessionStore &store, QWidget *parent)
    : NuendoExportView(store, exporting::NuendoEngineManager::shared(), parent)
{}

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
    m_content = buildContent();
    m_stack->addWidget(m_gate);
    m_stack->addWidget(m_content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    QObject::connect(&store, &core::SessionStore::changed, this, &NuendoExportView::render);
    connect(m_context, &ExportTabContext::stateChanged, this, &NuendoExportView::presentSheets);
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
    column->setMaximumWidth(1500);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(24, 14, 24, 14);
    items->setSpacing(8);
    m_logCard = new LogCard(*m_context);
    items->addWidget(new BetaBanner);
    items->addWidget(buildFilesCard());
    items->addWidget(buildSplitRow());
    items->addWidget(buildOptionsCard());
    items->addWidget(buildPreflightCard());
    items->addWidget(buildStatusRow());
    items->addWidget(buildExportButton());
    items->addWidget(m_logCard);
    items->addWidget(new ExportFooter(*m_context));
    items->addStretch(1);

    auto *canvas = new QWidget;
    canvas->setObjectName(QStringLiteral("canvas"));
    canvas->setStyleSheet(
        QStringLiteral("#canvas { background: %1; }").arg(Caddora::css(Caddora::bg())));
    auto *centred = new QHBoxLayout(canvas);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(column, 1);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(canvas);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    layout->addWidget(ui::divider());
    return content;
}

QWidget *NuendoExportView::buildFilesCard()
{
    return new FilesCard(*m_context);
}

// Place 3: the tracks card and the markers card.
QWidget *NuendoExportView::buildSplitRow()
{
    return new SplitRow(*m_context);
}

QWidget *NuendoExportView::buildOptionsCard()
{
    return new OptionsCard(*m_context);
}

// Place 5.
QWidget *NuendoExportView::buildPreflightCard()
{
    return new PreflightCard(*m_context);
}

// Place 6.
QWidget *NuendoExportView::buildStatusRow()
{
    return new ExportStatusRow(*m_context);
}

// Place 7.
QWidget *NuendoExportView::buildExportButton()
{
    return new ExportButton(*m_context);
}

// Shown while state().showColumns is set.
QDialog *NuendoExportView::makeColumnsSheet()
{
    return new ColumnsSheet(*m_context, this);
}

// Shown while state().audioPickMarkerID is set.
QDialog *NuendoExportView::makeAudioPickSheet(const QString &markerID)
{
    return new AudioPickSheet(*m_context, markerID, this);
}

void NuendoExportView::setActive(bool active)
{
    const bool cameOnScreen = active && !m_context->isActive();
    m_context->setActive(active);
    // Before the window first opens nothing is on screen yet.
    if (cameOnScreen && m_appeared)
        appear();
}

void NuendoExportView::appear()
{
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
    m_stack->setCurrentWidget(connected ? m_content : static_cast<QWidget *>(m_gate));
}

void NuendoExportView::presentSheets()
{
    ExportViewState &state = m_context->state();
    if (state.showColumns && !m_columnsSheet) {
        m_columnsSheet = makeColumnsSheet();
        if (m_columnsSheet) {
            m_columnsSheet->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_columnsSheet, &QDialog::finished, this, [this] {
                if (!m_context->state().showColumns)
                    return;
                m_context->state().showColumns = false;
                m_context->notifyStateChanged();
            });
            m_columnsSheet->open();
        }
    } else if (!state.showColumns && m_columnsSheet && m_columnsSheet->isVisible()) {
        m_columnsSheet->close();
    }

    if (state.audioPickMarkerID && !m_audioPickSheet) {
        m_audioPickSheet = makeAudioPickSheet(*state.audioPickMarkerID);
        if (m_audioPickSheet) {
            m_audioPickSheet->setAttribute(Qt::WA_DeleteOnClose);
            connect(m_audioPickSheet, &QDialog::finished, this, [this] {
                if (!m_context->state().audioPickMarkerID)
                    return;
                m_context->state().audioPickMarkerID.reset();
                m_context->notifyStateChanged();
            });
            m_audioPickSheet->open();
        }
    } else if (!state.audioPickMarkerID && m_audioPickSheet && m_audioPickSheet->isVisible()) {
        m_audioPickSheet->close();
    }
}

} // namespace caddora::export_tab
