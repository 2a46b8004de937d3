/*
 * A banner with a down-arrow icon and a bold label that says what dropping files does on the
 * current tab. setTab sets the text, then restyles the banner as a capsule from its new height.
 */
#include "DropBanner.h"

#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace caddora::app {

using ui::Caddora;

DropBanner::DropBanner(QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel)
{
    setObjectName(QStringLiteral("DropBanner"));
    // Mouse events go to the widgets under the banner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without this, a plain QWidget does not paint the style sheet's background.
    setAttribute(Qt::WA_StyledBackground);

    QFont font = m_text->font();
    font.setPixelSize(12);
    font.setBold(true);
    m_text->setFont(font);

    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowDown).pixmap(14, 14));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(icon);
    row->addWidget(m_text);
}

QString DropBanner::textFor(AppTab tab)
{
    if (tab == AppTab::Cinema)
        return QStringLiteral("Drop files to add them to Cinema");
    if (tab == AppTab::Analysis)
        return QStringLiteral("Drop WAV files — they'll join the Correction queue");
    // Other tabs get empty text.
    return {};
}

void DropBanner::setTab(AppTab tab)
{
    m_text->setText(textFor(tab));
    // Resizing first makes the radius below use the new height; with a height of 36 the radius is
    // 18.
    adjustSize();
    // A capsule: the corners are rounded by half the height.
    setStyleSheet(QStringLiteral("#DropBanner { background: %1; border-radius: %2px; }"
                                 "QLabel { color: %3; }")
                      .arg(Caddora::css(Caddora::accentSoft()))
                      .arg(height() / 2)
                      .arg(Caddora::css(Caddora::accentInk())));
}

QString DropBanner::text() const
{
    return m_text->text();
}

} // namespace caddora::app
