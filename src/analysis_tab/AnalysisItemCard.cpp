/*
 * Shows one queue item as a card: the constructor builds the header once, with a toggle over name,
 * status and summary and the Save, Retry and Clear buttons beside it, and each button only
 * forwards its click as a signal. render is called with the item, the expanded flag the caller
 * keeps and whether a run is going; the header is refreshed on every call, while the body below it
 * is rebuilt only when the item or the flag changed.
 */
#include "AnalysisItemCard.h"

#include "AnalysisView.h"
#include "BusyIndicator.h"
#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::analysis_tab {

using analysis::AnalysisRunner;
using ui::Caddora;

namespace {

// The tab draws its symbols a little heavier than the Convert tab.
constexpr auto heavy = ui::SymbolWeight::heavy;

// A small bold bordered button in the accent colour with a 12-pixel symbol.
QPushButton *iconButton(const QString &text, ui::Symbol symbol)
{
    QPushButton *button = ui::ButtonStyle::bordered(text, Caddora::accent(),
                                                    ui::ButtonStyle::Size::small, QFont::Bold);
    button->setIcon(QIcon(ui::symbolPixmap(symbol, Caddora::accent(), 12, heavy)));
    return button;
}

// Wrapped and selectable with the mouse, so a long error can be read and copied.
QLabel *errorText(const QString &message)
{
    QLabel *label = ui::TextStyle::label(message, 11, Caddora::errRed());
    label->setObjectName(QStringLiteral("errorMessage"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AnalysisItemCard::AnalysisItemCard(QWidget *parent)
    : ui::Card(parent)
    , m_chevron(new QLabel)
    , m_symbol(new QLabel)
    , m_name(new ui::ElidedLabel(Qt::ElideMiddle))
    , m_spinner(new ui::BusyIndicator(12))
    , m_status(new ui::ElidedLabel(Qt::ElideRight))
    , m_summary(new ui::ElidedLabel(Qt::ElideRight))
    , m_save(iconButton(QStringLiteral("Save Report"), ui::Symbol::SaveDown))
    , m_retry(iconButton(QStringLiteral("Retry"), ui::Symbol::Retry))
    , m_clear(ui::ButtonStyle::bordered(QStringLiteral("Clear"), Caddora::muted()))
{
    m_chevron->setFixedWidth(10);
    m_name->setObjectName(QStringLiteral("fileName"));
    ui::TextStyle::setFont(m_name, 13, QFont::Bold);
    ui::TextStyle::setTextColor(m_name, Caddora::ink());
    // Name, status and summary shorten as the header narrows, each keeping a readable part.
    m_name->setReadableMinimum(14);
    m_status->setObjectName(QStringLiteral("status"));
    ui::TextStyle::setFont(m_status, 10, QFont::Bold);
    m_status->setReadableMinimum(12);
    m_summary->setObjectName(QStringLiteral("summary"));
    ui::TextStyle::setFont(m_summary, 10);
    ui::TextStyle::setTextColor(m_summary, Caddora::muted());
    m_summary->setReadableMinimum(12);
    m_save->setObjectName(QStringLiteral("saveReport"));
    m_retry->setObjectName(QStringLiteral("retry"));
    m_clear->setObjectName(QStringLiteral("clear"));

    // The whole left part of the header opens and closes the card.
    auto *toggle = new QPushButton;
    toggle->setObjectName(QStringLiteral("toggle"));
    toggle->setFlat(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto *label = new QHBoxLayout(toggle);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(8);
    label->addWidget(m_chevron);
    label->addWidget(m_symbol);
    label->addWidget(m_name, 1);
    label->addWidget(m_spinner);
    label->addWidget(m_status);
    label->addWidget(m_summary);
    toggle->setMinimumHeight(22);
    // The card keeps no open state of its own: it only asks, and the expanded flag comes back
    // through render.
    connect(toggle, &QPushButton::clicked, this, &AnalysisItemCard::toggleRequested);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(toggle, 1);
    header->addWidget(m_save);
    header->addWidget(m_retry);
    header->addWidget(m_clear);
    content()->addLayout(header);

    connect(m_save, &QPushButton::clicked, this, &AnalysisItemCard::saveRequested);
    connect(m_retry, &QPushButton::clicked, this, &AnalysisItemCard::retryRequested);
    connect(m_clear, &QPushButton::clicked, this, &AnalysisItemCard::clearRequested);
}

void AnalysisItemCard::render(const AnalysisRunner::Item &item, bool expanded, bool isRunning)
{
    renderHeader(item, expanded, isRunning);
    renderBody(item, expanded);
}

void AnalysisItemCard::renderHeader(const AnalysisRunner::Item &item, bool expanded, bool isRunning)
{
    // Pending items, stopped ones included, show the spinner and no summary.
    const bool finished = item.succeeded.has_value();
    const bool failed = item.succeeded == false;
    const bool succeeded = item.succeeded == true;

    m_chevron->setPixmap(
        ui::symbolPixmap(expanded ? ui::Symbol::ChevronDown : ui::Symbol::ChevronRight,
                         Caddora::muted(), 10, heavy));
    m_symbol->setPixmap(
        failed ? ui::symbolPixmap(ui::Symbol::WarningTriangle, Caddora::errRed(), 14, heavy)
               : ui::symbolPixmap(ui::Symbol::Waveform, Caddora::accent(), 14, heavy));
    m_name->setFullText(item.name());
    m_spinner->setVisible(!finished);
    m_status->setFullText(item.status);
    ui::TextStyle::setTextColor(m_status, failed      ? Caddora::errRed()
                                          : succeeded ? Caddora::okTeal()
                                                      : Caddora::muted());
    const std::optional<QString> summary =
        finished ? AnalysisView::summaryLine(item) : std::nullopt;
    m_summary->setFullText(summary.value_or(QString()));
    m_summary->setVisible(summary.has_value());

    // Save needs a succeeded item with both a report and a job id.
    m_save->setVisible(succeeded && item.analysis && item.jobID);
    m_retry->setVisible(failed);
    // Disabled while running because the runner's retry and remove act only while idle.
    m_retry->setEnabled(!isRunning);
    m_clear->setVisible(finished);
    m_clear->setEnabled(!isRunning);
}

void AnalysisItemCard::renderBody(const AnalysisRunner::Item &item, bool expanded)
{
    // The defaulted == compares every field, status text included, so any change to the item
    // rebuilds the body and an unchanged item keeps its widgets.
    if (m_bodyItem == item && m_bodyExpanded == expanded)
        return;
    // The old body goes first, whatever the new state.
    delete m_body;
    m_body = nullptr;
    m_bodyItem = item;
    m_bodyExpanded = expanded;
    if (!expanded)
        return;

    // A report wins; otherwise only a failed item gets an error section, so a pending item shows
    // no body even when expanded.
    QList<QWidget *> parts;
    if (item.analysis)
        parts = AnalysisView::sectionWidgets(*item.analysis);
    else if (item.succeeded == false)
        parts = {AnalysisView::section(
            QStringLiteral("Error"),
            {errorText(item.errorMessage.value_or(QStringLiteral("Unknown error.")))})};
    // With nothing to show, m_body stays null and no empty panel is added.
    if (parts.isEmpty())
        return;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("report"));
    auto *layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    for (QWidget *part : parts)
        layout->addWidget(part);
    content()->addWidget(m_body);
}

} // namespace caddora::analysis_tab
