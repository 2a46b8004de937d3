/*
 * Builds the fixed warning strip for the Export tab: a rounded frame in the accent colours with a
 * warning triangle beside a bold title and a wrapping line of advice. Nothing in it changes after
 * construction.
 */
#include "BetaBanner.h"

#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

BetaBanner::BetaBanner(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("betaBanner"));
    // Lets the frame paint the style sheet's background and border set below.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#betaBanner { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }")
                      .arg(Caddora::css(Caddora::accentSoft()), Caddora::css(Caddora::accent())));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(ui::TextStyle::label(QStringLiteral("BETA — WORK IN PROGRESS"), 12,
                                          Caddora::accentInk(), QFont::ExtraBold));
    texts->addWidget(ui::TextStyle::wrappingLabel(
        QStringLiteral("Use at your own risk — always check exported files before delivery."), 11,
        Caddora::accentInk()));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    // The symbol is aligned to the top, so it stays beside the title when the advice wraps onto
    // more lines.
    row->addWidget(ui::symbolLabel(ui::Symbol::WarningTriangle, Caddora::accentInk(), 15), 0,
                   Qt::AlignTop);
    row->addLayout(texts, 1);
    // Takes the full width it is given but never grows taller than its content.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace caddora::export_tab
