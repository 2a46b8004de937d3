/*
 * Builds the Export tab's shared look: the padded card and the factories for captions, detail
 * lines and outline buttons, so every card matches. Each factory returns a new widget without a
 * parent, which the caller places in a layout.
 */
#include "ExportWidgets.h"

#include "TextStyle.h"
#include "Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

ExportCard::ExportCard(QWidget *parent)
    : ui::Card(parent)
{
    // These margins and this spacing produce the 16 padding and the 10 gap that every Export card
    // shows.
    content()->setContentsMargins(16, 16, 16, 16);
    content()->setSpacing(10);
}

QLabel *microLabel(const QString &text)
{
    return ui::TextStyle::caption(text, 10, 1.5);
}

QLabel *detailLabel()
{
    QLabel *label = ui::TextStyle::wrappingLabel(QString(), 11, Caddora::muted());
    ui::TextStyle::setMonospaceFont(label, 11);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton *outlineButton(const QString &title, std::function<void()> action)
{
    auto *button = new QPushButton(title);
    ui::TextStyle::setFont(button, 12, QFont::Bold);
    button->setCursor(Qt::PointingHandCursor);
    // %3 is used twice, so the hairline border colour is also the pressed background.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid"
                                         " %3; border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(Caddora::css(Caddora::ink()), Caddora::css(Caddora::card()),
                                   Caddora::css(Caddora::line())));
    // The button is the connection's context, so the moved-in action and its captures live exactly
    // as long as the button.
    QObject::connect(button, &QPushButton::clicked, button,
                     [action = std::move(action)] { action(); });
    return button;
}

} // namespace caddora::export_tab
