/*
 * Builds the gate's widgets once, then redraws them from two sources: the tab state's signInKey,
 * which the key field writes on each keystroke, and the session store's connection state. render
 * copies the state's key into the field only when the two differ, enables the button only for a
 * key that is not blank once trimmed, and shows the failure line while the store reports a failed
 * connection. Return and the button both go through submitInlineKey, which hands the trimmed key
 * to the store.
 */
#include "SignInGate.h"

#include "Blanks.h"
#include "ButtonStyle.h"
#include "ExportTabContext.h"
#include "SessionStore.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using ui::Caddora;

// The field, button and failure line are made without a parent; the layouts below put them under
// this widget, which then owns them.
SignInGate::SignInGate(ExportTabContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_key(new QLineEdit)
    , m_signIn(ui::ButtonStyle::prominent(QStringLiteral("Sign in"), Caddora::accent(), 12))
    , m_failure(ui::TextStyle::label(QStringLiteral("Sign in failed — check the key and try again."),
                                     11, Caddora::errRed(), QFont::DemiBold))
{
    auto *title = ui::TextStyle::label(QStringLiteral("Sign in to use Export"), 17, Caddora::ink(),
                                       QFont::Bold);
    auto *explanation = ui::TextStyle::wrappingLabel(
        QStringLiteral("The Export tab needs your Caddora client key so exported jobs are logged "
                       "against your account. Sign in from the connection menu in the top-right, "
                       "or enter the key here."),
        12, Caddora::muted());
    explanation->setObjectName(QStringLiteral("gateExplanation"));
    explanation->setAlignment(Qt::AlignHCenter);
    // At most this wide; a narrow tab wraps it onto more lines.
    explanation->setMaximumWidth(420);

    m_key->setObjectName(QStringLiteral("clientKey"));
    // Password echo hides the key on screen.
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(QStringLiteral("Client key"));
    m_key->setFixedWidth(300);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(m_key);
    row->addWidget(m_signIn);
    row->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(14);
    layout->addStretch(1);
    layout->addWidget(ui::symbolLabel(ui::Symbol::PersonExclamation, Caddora::accent(), 44), 0,
                      Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    // Centred by stretches, not by alignment, so that the layout asks the wrapped text's height.
    auto *centred = new QHBoxLayout;
    // The text takes the width up to its maximum before the stretches take the rest.
    centred->addStretch(1);
    centred->addWidget(explanation, 1000);
    centred->addStretch(1);
    layout->addLayout(centred);
    layout->addLayout(row);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Only the gate reads the typed key: the cards behind it are not redrawn for a keystroke.
    connect(m_key, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The key lives in the tab state, not only in the field, so render and submitInlineKey
        // read one source and a key set elsewhere reaches the field.
        m_context.state().signInKey = text;
        render();
    });
    connect(m_key, &QLineEdit::returnPressed, this, &SignInGate::submitInlineKey);
    connect(m_signIn, &QPushButton::clicked, this, &SignInGate::submitInlineKey);
    // A connection attempt ends in a store change, which redraws the failure line from the new
    // state.
    QObject::connect(&m_context.store(), &core::SessionStore::changed, this, &SignInGate::render);
    connect(&m_context, &ExportTabContext::stateChanged, this, &SignInGate::render);
    // The first render sets the field, button and failure line from the state before any signal
    // arrives.
    render();
}

void SignInGate::submitInlineKey()
{
    // Only the copy sent to the store is trimmed: "  abc\t" sends "abc", while the state keeps the
    // text as typed.
    const QString key = core::trimBlanksAndTabs(m_context.state().signInKey);
    if (key.isEmpty())
        return;
    m_context.store().connect(key);
}

void SignInGate::render()
{
    // Writing only on a difference matters: setText emits textChanged, which writes the state and
    // renders again, so an unconditional write would loop.
    if (m_key->text() != m_context.state().signInKey)
        m_key->setText(m_context.state().signInKey);
    m_signIn->setEnabled(!core::trimBlanksAndTabs(m_context.state().signInKey).isEmpty());
    // The line follows the store, not the last press: it hides again once the state leaves Failed.
    m_failure->setVisible(m_context.store().state().kind() ==
                          core::ConnectionState::Kind::Failed);
}

} // namespace caddora::export_tab
