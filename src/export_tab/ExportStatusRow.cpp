/*
 * Shows the Export tab's status line, the notice of the last export attempt and a progress strip,
 * redrawing all three from the export action's facts and the tab's view state. The constructor
 * styles and lays out the widgets, subscribes render to every context change and to the action's
 * changed signal, and renders once so the row is correct before any signal arrives. The three
 * accessors read back what was last drawn.
 */
#include "ExportStatusRow.h"

#include "ExportAction.h"
#include "ExportTabContext.h"
#include "ProgressStrip.h"

#include "ElidedLabel.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

ExportStatusRow::ExportStatusRow(ExportTabContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_action(ExportAction::of(context))
    , m_status(new ui::ElidedLabel(Qt::ElideRight))
    , m_notice(new ui::ElidedLabel(Qt::ElideRight))
    , m_strip(new ProgressStrip)
{
    ui::TextStyle::setMonospaceFont(m_status, 11);
    m_status->setReadableMinimum(20);
    ui::TextStyle::setTextColor(m_status, Caddora::muted());
    ui::TextStyle::setFont(m_notice, 11, QFont::DemiBold);
    ui::TextStyle::setTextColor(m_notice, Caddora::errRed());
    m_notice->setReadableMinimum(24);
    m_notice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_status, 1);
    row->addWidget(m_notice);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(row);
    layout->addWidget(m_strip);

    // The action's changed signal is followed as well, because the status text and the strip are
    // derived from its facts.
    context.followChanges(this, [this] { render(); });
    connect(&m_action, &ExportAction::changed, this, &ExportStatusRow::render);
    render();
}

QString ExportStatusRow::statusText() const
{
    return m_status->fullText();
}

QString ExportStatusRow::noticeText() const
{
    // A hidden notice reads as empty, so a text left in the label from an earlier attempt is never
    // reported.
    return m_notice->isHidden() ? QString() : m_notice->fullText();
}

bool ExportStatusRow::showsProgress() const
{
    return m_strip->isActive();
}

void ExportStatusRow::render()
{
    const ExportPlan::ActionFacts facts = m_action.facts();
    m_status->setFullText(ExportPlan::statusText(facts));
    const std::optional<QString> &notice = m_context.state().exportNotice;
    m_notice->setFullText(notice.value_or(QString()));
    // Visibility follows whether a notice exists, not whether it is empty: an empty notice string
    // still shows the label.
    m_notice->setVisible(notice.has_value());
    m_strip->setActive(ExportPlan::showsProgress(facts));
}

} // namespace caddora::export_tab
