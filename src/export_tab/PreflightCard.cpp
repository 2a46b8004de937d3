/*
 * Shows how the ticked markers stand before an export. A header holds the counts, the number
 * needing attention, a button to confirm all picture timing and a preview of the names; below it
 * is a row for each of the first listedProblems problems. render() runs on every change of the
 * tab's state and recomputes all of it from Preflight over the ticked markers, rebuilding the
 * problem rows only when what they show has changed. A row's click selects its marker in the
 * state, and its Confirm button adds the marker's id to the model's confirmed timing.
 */
#include "PreflightCard.h"

#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "ExportNaming.h"

#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using exporting::NuendoMarker;
using ui::Caddora;

namespace {

// Lets clicks on the icon and labels fall through to the flat button they sit in, so the whole row
// acts as one button.
QLabel *passThrough(QLabel *label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

PreflightCard::PreflightCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_counts(ui::TextStyle::label(QString(), 11, Caddora::ink(), QFont::DemiBold))
    , m_attention(ui::TextStyle::label(QString(), 11, Caddora::errRed(), QFont::DemiBold))
    , m_confirmAll(ui::ButtonStyle::bordered(QStringLiteral("Confirm all timing"), Caddora::ink(),
                                             ui::ButtonStyle::Size::mini))
    , m_preview(new ui::ElidedLabel(Qt::ElideMiddle))
    , m_problems(new QWidget)
    , m_problemRows(new QVBoxLayout(m_problems))
{
    m_counts->setObjectName(QStringLiteral("preflightCounts"));
    m_attention->setObjectName(QStringLiteral("preflightAttention"));
    m_confirmAll->setObjectName(QStringLiteral("confirmAllTiming"));
    m_preview->setObjectName(QStringLiteral("preflightPreview"));
    ui::TextStyle::setMonospaceFont(m_preview, 10);
    m_preview->setReadableMinimum(16);
    m_preview->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui::TextStyle::setTextColor(m_preview, Caddora::muted());

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(microLabel(QStringLiteral("Preflight")));
    header->addWidget(m_counts);
    header->addWidget(m_attention);
    header->addWidget(m_confirmAll);
    header->addStretch(1);
    header->addWidget(m_preview, 1);
    content()->addLayout(header);

    m_problemRows->setContentsMargins(0, 4, 0, 0);
    m_problemRows->setSpacing(3);
    content()->addWidget(m_problems);

    // Confirms every ticked marker whose timing needs review, not only the listed ones.
    connect(m_confirmAll, &QPushButton::clicked, this,
            [this] { confirmTiming(Preflight::timingToConfirm(tickedMarkers())); });
    context.followChanges(this, [this] { render(); });
    render();
}

QList<NuendoMarker> PreflightCard::tickedMarkers() const
{
    return MarkerRows::tickedMarkers(m_context);
}

QList<Preflight::Problem> PreflightCard::problems() const
{
    return Preflight::problems(tickedMarkers(), m_context.model());
}

QStringList PreflightCard::plannedNamePreview() const
{
    return plannedNamePreview(tickedMarkers());
}

QStringList PreflightCard::plannedNamePreview(const QList<NuendoMarker> &ticked) const
{
    const ExportViewState &state = m_context.state();
    return Preflight::plannedNamePreview(
        ticked, m_context.model(), ExportPlan::outputFolder(state.outputDir, state.projectURL),
        state.overwrite, stemFor(state));
}

void PreflightCard::render()
{
    // Copies the visible markers: once for the counts, the problems and the names.
    const QList<NuendoMarker> ticked = tickedMarkers();
    const QList<Preflight::Problem> found = Preflight::problems(ticked, m_context.model());
    m_counts->setText(Preflight::countsText(ticked.size(), found.size()));
    m_attention->setText(Preflight::attentionText(found.size()));
    // The attention text and Confirm all timing show only while something needs attention.
    m_attention->setVisible(!found.isEmpty());
    m_confirmAll->setVisible(!found.isEmpty());
    const QString preview = Preflight::previewText(plannedNamePreview(ticked));
    m_preview->setFullText(preview);
    m_preview->setVisible(!preview.isEmpty());
    renderProblems(found);
}

void PreflightCard::renderProblems(const QList<Preflight::Problem> &problems)
{
    QList<ListedProblem> listed;
    // Only the first listedProblems (5) become rows; the counts above still cover all problems.
    for (const Preflight::Problem &problem : problems.mid(0, Preflight::listedProblems))
        listed << ListedProblem{problem.marker.id(), problem.reason,
                                ExportPlan::timingNeedsReview(problem.marker)};
    // m_listed starts as an empty optional, so the first call always builds, even with no
    // problems. Later identical lists keep the rows already shown.
    if (listed == m_listed)
        return;
    m_listed = listed;
    // A row may be the sender of the click that led here: it goes once the click is over.
    while (QLayoutItem *item = m_problemRows->takeAt(0)) {
        // Hiding takes the row off screen at once, though the widget itself lives until the event
        // loop deletes it.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    for (const Preflight::Problem &problem : problems.mid(0, Preflight::listedProblems)) {
        QWidget *row = problemRow(problem);
        m_problemRows->addWidget(row);
        // A widget added to the layout of a visible widget stays hidden until shown. When the
        // container is hidden, its rows show together with it.
        if (m_problems->isVisible())
            row->show();
    }
    m_problems->setVisible(!problems.isEmpty());
}

QWidget *PreflightCard::problemRow(const Preflight::Problem &problem)
{
    const QString id = problem.marker.id();
    auto *select = new QPushButton;
    select->setObjectName(QStringLiteral("preflightProblem"));
    select->setFlat(true);
    select->setCursor(Qt::PointingHandCursor);
    select->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto *title = new ui::ElidedLabel(Qt::ElideMiddle);
    title->setFullText(Preflight::problemTitle(problem.marker));
    title->setReadableMinimum(12);
    ui::TextStyle::setFont(title, 11);
    ui::TextStyle::setTextColor(title, Caddora::ink());
    auto *label = new QHBoxLayout(select);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(6);
    label->addWidget(passThrough(ui::symbolLabel(ui::Symbol::ExclamationCircle,
                                                 Caddora::errRed(), 11)));
    label->addWidget(passThrough(title));
    label->addWidget(passThrough(
        ui::TextStyle::label(QStringLiteral("— ") + problem.reason, 11, Caddora::muted())));
    // As wide as its label wants while there is room; the title gives way when there is not.
    select->setMinimumSize(label->minimumSize().width(), label->sizeHint().height());
    select->setMaximumWidth(label->sizeHint().width());
    connect(select, &QPushButton::clicked, this, [this, id] { this->select(id); });

    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(select, 1);
    // Only a marker whose timing needs review gets its own Confirm button.
    if (ExportPlan::timingNeedsReview(problem.marker)) {
        QPushButton *confirm = ui::ButtonStyle::bordered(QStringLiteral("Confirm"), Caddora::ink(),
                                                         ui::ButtonStyle::Size::mini);
        confirm->setObjectName(QStringLiteral("confirmTiming"));
        connect(confirm, &QPushButton::clicked, this, [this, id] { confirmTiming({id}); });
        layout->addWidget(confirm);
    }
    layout->addStretch(1);
    return row;
}

void PreflightCard::confirmTiming(const QSet<QString> &ids)
{
    exporting::NuendoExportModel &model = m_context.model();
    // Adds the ids to those already confirmed; earlier confirmations stay, and duplicates change
    // nothing.
    model.setConfirmedTiming(model.confirmedTiming() + ids);
}

void PreflightCard::select(const QString &id)
{
    m_context.state().selectedMarkerID = id;
    // Every follower of the state, this card included, renders the new selection.
    m_context.notifyStateChanged();
}

} // namespace caddora::export_tab
