#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace caddora::export_tab {

class ExportTabContext;

// What the Export tab shows while nobody is signed in: an explanation and a client key field
// that signs in from the tab itself. The failure line shows while the last sign-in failed.
class SignInGate : public QWidget
{
    Q_OBJECT
public:
    explicit SignInGate(ExportTabContext &context, QWidget *parent = nullptr);

    // Signs in with the typed key, blanks and tabs cut from both ends; an empty key does nothing.
    void submitInlineKey();

    [[nodiscard]] QLineEdit *keyField() const { return m_key; }
    [[nodiscard]] QPushButton *signInButton() const { return m_signIn; }
    [[nodiscard]] QLabel *failureLine() const { return m_failure; }

private:
    void render();

    ExportTabContext &m_context;
    QLineEdit *m_key;
    QPushButton *m_signIn;
    QLabel *m_failure;
};

} // namespace caddora::export_tab
