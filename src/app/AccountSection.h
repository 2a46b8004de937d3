#pragma once

#include "PreferencesSection.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace caddora::ui {
class BusyIndicator;
} // namespace caddora::ui

namespace caddora::app {

// The settings form's "Account" section: keeps the client key in the Secret Service item for
// the sign-in at the next launch. Every call of the item runs on the thread pool; its result is
// applied here on the main thread. At most one save or delete runs at a time.
class AccountSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit AccountSection(QWidget *parent = nullptr);

    // The field's content, as typed.
    [[nodiscard]] const QString &rememberedKey() const { return m_rememberedKey; }
    // The result of the last Keychain action.
    [[nodiscard]] const std::optional<QString> &keyNote() const { return m_keyNote; }
    [[nodiscard]] bool keychainBusy() const { return m_keychainBusy; }

    // "Remember": stores the trimmed key.
    void remember();
    // "Clear": removes the stored key and empties the field, whatever the outcome.
    void clear();
    // Fills the field with the stored key when there is one; silent otherwise.
    void loadStoredKey();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    QCoro::Task<> save(QString key);
    QCoro::Task<> remove();
    void setRememberedKey(const QString &key);
    void render();

    QString m_rememberedKey;
    std::optional<QString> m_keyNote;
    bool m_keychainBusy = false;

    QLineEdit *m_field;
    QPushButton *m_remember;
    QPushButton *m_clear;
    ui::BusyIndicator *m_busy;
    QLabel *m_note;
};

} // namespace caddora::app
