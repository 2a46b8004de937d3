#include "AccountSection.h"

#include "BusyIndicator.h"
#include "KeychainStore.h"
#include "OffThread.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace caddora::app {

using ui::Caddora;

namespace {

using core::KeychainStore::Result;

// Builds text such as "Could not save: the keyring reported an error (5)." from the action verb
// and the result's status code.
QString failureNote(const QString &action, const Result &result)
{
    return QStringLiteral("Could not ") + action +
           QStringLiteral(": the keyring reported an error (") + QString::number(result.status) +
           QStringLiteral(").");
}

} // namespace

// State lives in three members: the key text, the optional note and a busy flag. Each change emits
// changed, which runs render, so the widgets are only ever set from that state. Keyring load, save
// and delete run as coroutines awaiting a worker thread. Each applies its result back here and
// stops early if the section was destroyed meanwhile.
AccountSection::AccountSection(QWidget *parent)
    : PreferencesSection(QStringLiteral("Account"), parent)
    , m_field(new QLineEdit)
    , m_remember(new QPushButton(QStringLiteral("Remember")))
    , m_clear(new QPushButton(QStringLiteral("Clear")))
    , m_busy(new ui::BusyIndicator(14))
    , m_note(text(QString(), 10, Caddora::muted()))
{
    m_field->setObjectName(QStringLiteral("clientKey"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(QStringLiteral("Paste your client key"));
    ui::TextStyle::setMonospaceFont(m_field, 11);
    m_note->setObjectName(QStringLiteral("keyNote"));

    QHBoxLayout *keyRow = row(8);
    keyRow->addWidget(m_field, 1);
    keyRow->addWidget(m_remember);
    keyRow->addWidget(m_clear);
    keyRow->addWidget(m_busy);
    body()->addLayout(keyRow);
    body()->addWidget(m_note);
    body()->addWidget(text(QStringLiteral("Stored securely in your desktop keyring. Clear removes "
                                          "it. Remember is separate from the current session's "
                                          "Sign out."),
                           10, Caddora::muted()));

    // Typing updates the stored key. render then writes it back only when it differs, so the two
    // do not loop.
    connect(m_field, &QLineEdit::textChanged, this, &AccountSection::setRememberedKey);
    connect(m_remember, &QPushButton::clicked, this, &AccountSection::remember);
    connect(m_clear, &QPushButton::clicked, this, &AccountSection::clear);
    // Connected before the first render so later state changes reach the widgets; the direct call
    // shows the initial state.
    connect(this, &AccountSection::changed, this, &AccountSection::render);
    render();
}

void AccountSection::remember()
{
    // Every Unicode blank and line break, as a pasted key often carries them.
    const QString key = m_rememberedKey.trimmed();
    // A key that is empty after trimming, such as one of only spaces, gives a note and starts no
    // keyring call.
    if (key.isEmpty()) {
        m_keyNote = QStringLiteral("Enter a client key first.");
        Q_EMIT changed();
        return;
    }
    m_keyNote.reset();
    // Busy disables both buttons through render before the save starts, which keeps a second save
    // or delete from being started meanwhile.
    m_keychainBusy = true;
    Q_EMIT changed();
    // The returned task is not awaited; the coroutine runs on by itself and completes the state
    // change when the keyring call returns.
    save(key);
}

void AccountSection::clear()
{
    m_keyNote.reset();
    m_keychainBusy = true;
    Q_EMIT changed();
    remove();
}

void AccountSection::loadStoredKey()
{
    // Starts the load coroutine without awaiting it; any stored key arrives later through changed.
    load();
}

QCoro::Task<> AccountSection::load()
{
    // If the section is destroyed while the worker runs, self becomes null and the body returns
    // before touching members.
    QPointer<AccountSection> self(this);
    const std::optional<QString> key = co_await core::runOffThread(&core::KeychainStore::load);
    // No stored key, a failed read or an empty key leaves the field as it is and sets no note.
    if (!self || !key || key->isEmpty())
        co_return;
    m_rememberedKey = *key;
    Q_EMIT changed();
}

QCoro::Task<> AccountSection::save(QString key)
{
    QPointer<AccountSection> self(this);
    // The lambda captures the key by value, so the worker thread uses its own copy.
    auto save = [key] { return core::KeychainStore::save(key); };
    const Result result = co_await core::runOffThread(std::move(save));
    if (!self)
        co_return;
    // Busy is cleared on success and on failure alike, so the buttons come back either way.
    m_keychainBusy = false;
    m_keyNote = result.kind == Result::Kind::Failure
                    ? failureNote(QStringLiteral("save"), result)
                    : QStringLiteral("Saved — the app connects with this key automatically on "
                                     "launch.");
    Q_EMIT changed();
}

QCoro::Task<> AccountSection::remove()
{
    QPointer<AccountSection> self(this);
    const Result result = co_await core::runOffThread(&core::KeychainStore::deleteItem);
    if (!self)
        co_return;
    m_keychainBusy = false;
    // render follows this member, so the field is emptied too.
    m_rememberedKey.clear();
    m_keyNote = result.kind == Result::Kind::Failure
                    ? failureNote(QStringLiteral("remove"), result)
                    : QStringLiteral("Removed — the app will no longer auto-connect.");
    Q_EMIT changed();
}

void AccountSection::setRememberedKey(const QString &key)
{
    // Equal text is ignored, so render writing the same key back into the field does not emit
    // changed again.
    if (key == m_rememberedKey)
        return;
    m_rememberedKey = key;
    Q_EMIT changed();
}

void AccountSection::render()
{
    // Text is written only when it differs, so the cursor is not reset while the user types.
    if (m_field->text() != m_rememberedKey)
        m_field->setText(m_rememberedKey);
    m_remember->setEnabled(!m_keychainBusy);
    m_clear->setEnabled(!m_keychainBusy);
    m_busy->setVisible(m_keychainBusy);
    m_note->setVisible(m_keyNote.has_value());
    // An absent note hides the label and empties its text.
    m_note->setText(m_keyNote.value_or(QString()));
}

} // namespace caddora::app
