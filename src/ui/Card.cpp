#include "Card.h"

#include "Theme.h"

#include <QVBoxLayout>

namespace caddora::ui {

Card::Card(QWidget *parent)
    : QFrame(parent)
    , m_content(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_StyledBackground);
    // By class, so that the look does not spill onto the card's children.
    setStyleSheet(QStringLiteral("caddora--ui--Card { background: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(Caddora::css(Caddora::card()), Caddora::css(Caddora::line())));
    m_content->setContentsMargins(20, 20, 20, 20);
    m_content->setSpacing(14);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace caddora::ui
