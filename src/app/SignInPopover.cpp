/*
 * Builds the sign-in popup: a masked key field, a red failure message, and a Connect button with a
 * spinner beside it. Return in the field and a click on Connect both emit submitted(); the owner
 * reads key() and passes each connection state to render(), which sets the button, message and
 * spinner and refits the height. The constructor renders the disconnected state, so the popup
 * starts idle.
 */
#include "SignInPopover.h"

#include "BusyIndicator.h"
#include "FitHeight.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

QLabel *titleLabel()
{
    auto *title = new QLabel(QStringLiteral("Sign in").toUpper());
    QFont font = title->font();
    font.setPixelSize(12);
    font.setBold(true);
    // Absolute spacing adds a fixed 2 pixels between letters, whatever the font size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(Caddora::muted())));
    return title;
}

QPushButton *connectButton()
{
    auto *button = new QPushButton(QStringLiteral("Connect"));
    button->setObjectName(QStringLiteral("connect"));
    // render() disables the button while connecting, which switches it to the disabled colour.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 5px; padding: 4px 12px; }"
                       "QPushButton:disabled { background: %2; }")
            .arg(Caddora::css(Caddora::accent()), Caddora::css(Caddora::disabled())));
    return button;
}

} // namespace

SignInPopover::SignInPopover(QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_key(new QLineEdit)
    , m_message(new QLabel)
    , m_connect(connectButton())
    , m_spinner(new ui::BusyIndicator(14))
{
    setObjectName(QStringLiteral("signInPopover"));
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);

    m_key->setObjectName(QStringLiteral("signInKey"));
    // Password echo masks what is typed; key() still returns the plain text.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("Client key"));
    m_key->setFixedWidth(260);

    m_message->setObjectName(QStringLiteral("signInMessage"));
    m_message->setWordWrap(true);
    QFont small = m_message->font();
    small.setPixelSize(11);
    m_message->setFont(small);
    m_message->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(Caddora::errRed())));

    auto *row = new QHBoxLayout;
    row->addWidget(m_connect);
    row->addWidget(m_spinner);
    row->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addWidget(titleLabel());
    layout->addWidget(m_key);
    layout->addWidget(m_message);
    layout->addLayout(row);

    connect(m_key, &QLineEdit::returnPressed, this, &SignInPopover::submitted);
    connect(m_connect, &QPushButton::clicked, this, &SignInPopover::submitted);
    render(core::ConnectionState::disconnected());
}

QString SignInPopover::key() const
{
    return m_key->text();
}

void SignInPopover::clearKey()
{
    m_key->clear();
}

void SignInPopover::render(const core::ConnectionState &state)
{
    const bool connecting = state.kind() == core::ConnectionState::Kind::Connecting;
    const bool failed = state.kind() == core::ConnectionState::Kind::Failed;
    // Every state's message is set, but it is shown only for Failed.
    m_message->setText(state.message());
    m_message->setVisible(failed);
    // Only the button is disabled while Connecting; Return in the key field still emits
    // submitted().
    m_connect->setEnabled(!connecting);
    m_spinner->setVisible(connecting);
    // As tall as the message wrapped to the popover's width, however long it is.
    ui::fitHeightToWidth(this);
}

} // namespace caddora::app
