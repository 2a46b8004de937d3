#include "ConnectionPill.h"

#include "Graphemes.h"

#include "APIClient.h"
#include "BusyIndicator.h"
#include "DiagnosticsLogger.h"
#include "ElidedLabel.h"
#include "SessionStore.h"
#include "SignInPopover.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace caddora::app {

using ui::Caddora;

namespace {

using Kind = core::ConnectionState::Kind;

constexpr qsizetype clientIdShown = 8;

QFont smallBold(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

// Shortens when the tab bar is short of space, keeping a readable part: at the window's
// minimum width the bar holds both texts beside the update pill.
ui::ElidedLabel *mutedLabel()
{
    auto *label = new ui::ElidedLabel(Qt::ElideRight);
    label->setReadableMinimum(6);
    label->setFont(smallBold(label->font()));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(Caddora::muted())));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QString dotStyle(const QColor &colour)
{
    return QStringLiteral("background: %1; border-radius: 4px;").arg(Caddora::css(colour));
}

// A button whose size is that of the row laid out inside it, shrinking as the row can.
class PillButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize sizeHint() const override
    {
        return layout() ? layout()->sizeHint() : QPushButton::sizeHint();
    }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

QPushButton *plainButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ConnectionPill::ConnectionPill(core::SessionStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(&store)
    , m_pill(new PillButton)
    , m_dot(new QLabel)
    , m_spinner(new ui::BusyIndicator(10))
    , m_text(mutedLabel())
    , m_pending(mutedLabel())
    , m_signOut(plainButton(QStringLiteral("Sign out")))
    , m_popover(new SignInPopover(this))
{
    m_pill->setObjectName(QStringLiteral("connectionPill"));
    m_pill->setFlat(true);
    m_pill->setCursor(Qt::PointingHandCursor);
    m_pill->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pill->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // A click on the pill while the popover is open only closes it, as a toggle should.
    m_pill->setAttribute(Qt::WA_NoMouseReplay);
    m_dot->setFixedSize(8, 8);
    m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text->setObjectName(QStringLiteral("connectionText"));
    m_pending->setObjectName(QStringLiteral("usagePending"));

    auto *content = new QHBoxLayout(m_pill);
    content->setContentsMargins(10, 6, 10, 6);
    content->setSpacing(6);
    content->addWidget(m_dot);
    content->addWidget(m_spinner);
    content->addWidget(m_text);
    content->addWidget(m_pending);

    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setFont(smallBold(m_signOut->font()));
    m_signOut->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                            " color: %1; padding: 6px 8px; }")
                                 .arg(Caddora::css(Caddora::muted())));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_pill);
    layout->addWidget(m_signOut);

    connect(m_pill, &QPushButton::clicked, this, &ConnectionPill::togglePopover);
    connect(m_signOut, &QPushButton::clicked, this, [this] { signOut(); });
    connect(m_popover, &SignInPopover::submitted, this, [this] { signIn(); });
    QObject::connect(&store, &core::SessionStore::changed, this, &ConnectionPill::render);
    render();
}

bool ConnectionPill::showSignIn() const
{
    return m_popover->isVisible();
}

QString ConnectionPill::stateText(const core::ConnectionState &state)
{
    switch (state.kind()) {
    case Kind::Connecting:
        return QStringLiteral("Connecting…");
    case Kind::Connected:
        return QStringLiteral("Connected — ") +
               core::Graphemes::left(state.clientId(), clientIdShown);
    case Kind::Failed:
        return QStringLiteral("Sign in failed");
    case Kind::Disconnected:
        return QStringLiteral("Not connected");
    }
    Q_UNREACHABLE();
}

QString ConnectionPill::pendingText(qint64 pendingUsageCount)
{
    if (pendingUsageCount < 1)
        return {};
    return QStringLiteral("· ") + QString::number(pendingUsageCount) +
           QStringLiteral(" usage pending");
}

void ConnectionPill::render()
{
    if (!m_store)
        return;
    const core::ConnectionState &state = m_store->state();
    const Kind kind = state.kind();
    m_spinner->setVisible(kind == Kind::Connecting);
    m_dot->setVisible(kind != Kind::Connecting);
    if (kind == Kind::Connected)
        m_dot->setStyleSheet(dotStyle(Caddora::okTeal()));
    else if (kind == Kind::Failed)
        m_dot->setStyleSheet(dotStyle(Caddora::errRed()));
    else
        m_dot->setStyleSheet(dotStyle(Caddora::muted()));
    m_text->setFullText(stateText(state));
    const QString pending = pendingText(m_store->pendingUsageCount());
    m_pending->setFullText(pending);
    m_pending->setVisible(!pending.isEmpty());
    m_signOut->setVisible(state.isConnected());
    m_popover->render(state);
    if (m_popover->isVisible())
        placePopover();
}

void ConnectionPill::togglePopover()
{
    if (!m_store || m_store->state().isConnected())
        return;
    if (m_popover->isVisible()) {
        m_popover->hide();
        return;
    }
    placePopover();
    m_popover->show();
    // Once more when shown: a platform may shift a new popup by a frame it does not draw.
    placePopover();
}

// Centred under the pill, then moved as far as needed to lie inside the window, even at its
// minimum size with the pill at the right edge and a long failure message.
void ConnectionPill::placePopover()
{
    m_popover->adjustSize();
    const QWidget *frame = window();
    const QRect inside(frame->mapToGlobal(QPoint(0, 0)), frame->size());
    const QPoint below = m_pill->mapToGlobal(QPoint(m_pill->width() / 2, m_pill->height()));
    const QSize size = m_popover->size();
    const int x = std::max(
        inside.left(), std::min(below.x() - size.width() / 2, inside.right() + 1 - size.width()));
    const int y = std::max(inside.top(), std::min(below.y(), inside.bottom() + 1 - size.height()));
    m_popover->move(x, y);
}

QCoro::Task<> ConnectionPill::signIn()
{
    const QString key = m_popover->key().trimmed();
    if (key.isEmpty() || !m_store)
        co_return;
    QPointer<ConnectionPill> self(this);
    co_await m_store->connect(key);
    if (!self || !m_store || !m_store->state().isConnected())
        co_return;
    m_popover->clearKey();
    m_popover->hide();
}

QCoro::Task<> ConnectionPill::signOut()
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("session"),
                                          QStringLiteral("sign out requested"));
    // The store outlives the window; the pill may not, so only the store is held on to.
    QPointer<core::SessionStore> store = m_store;
    if (store && store->session()) {
        const core::Session session = *store->session();
        // A refused or failed logout does not keep the local session.
        (void)co_await core::APIClient::logout(session.accessToken, session.refreshToken);
    }
    if (store)
        store->disconnect();
}

} // namespace caddora::app
