/*
 * The full-width export button: it redraws from ExportAction::facts() whenever the tab state, the
 * engine or the action changes, and a click stops a running export or starts one.
 */
#include "ExportButton.h"

#include "ExportAction.h"
#include "ExportTabContext.h"

#include "NuendoEngineManager.h"
#include "TextStyle.h"
#include "Theme.h"

namespace caddora::export_tab {

using ui::Caddora;

ExportButton::ExportButton(ExportTabContext &context, QWidget *parent)
    : QPushButton(parent)
    , m_action(ExportAction::of(context))
{
    ui::TextStyle::setFont(this, 14, QFont::Bold);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, &ExportButton::onClicked);
    // Three sources change the facts: the view state (ticks, project), the engine state and the
    // action (busy, runner).
    connect(&context, &ExportTabContext::stateChanged, this, &ExportButton::render);
    connect(&context.engine(), &exporting::NuendoEngineManager::stateChanged, this,
            &ExportButton::render);
    connect(&m_action, &ExportAction::changed, this, &ExportButton::render);
    render();
}

void ExportButton::render()
{
    const ExportPlan::ActionFacts facts = m_action.facts();
    const bool stops = ExportPlan::canStop(facts);
    const bool enabled = stops || ExportPlan::canExport(facts);
    setText(ExportPlan::exportLabel(facts));
    setEnabled(enabled);
    // Red while a stop is possible, green when an export can start, grey otherwise.
    const QColor &face = stops ? Caddora::errRed() : enabled ? Caddora::green() : Caddora::disabled();
    setStyleSheet(QStringLiteral("QPushButton { color: #FFFFFF; background: %1; border: none;"
                                 " border-radius: 8px; padding: 12px 0; }")
                      .arg(Caddora::css(face)));
}

void ExportButton::onClicked()
{
    // Decided again at click time rather than from the drawn label, so a run that started or ended
    // since the last redraw is handled.
    if (ExportPlan::canStop(m_action.facts()))
        m_action.stop();
    else
        m_action.startExport();
}

} // namespace caddora::export_tab
