#pragma once

#include <QWidget>

class QColor;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace caddora::app {

// One group of the settings form: an optional title over a rounded card holding the rows, and
// the texts and buttons in the form's sizes and colours.
class PreferencesSection : public QWidget
{
    Q_OBJECT
public:
    // No title when title is empty.
    explicit PreferencesSection(const QString &title, QWidget *parent = nullptr);

protected:
    [[nodiscard]] QVBoxLayout *body() const { return m_body; }

    [[nodiscard]] static QLabel *text(const QString &text, int pixelSize, const QColor &colour,
                                      bool bold = false);
    // Items `spacing` apart; a box layout centres them vertically.
    [[nodiscard]] static QHBoxLayout *row(int spacing);
    // The bordered button tinted with the accent; filled with it when prominent.
    [[nodiscard]] static QPushButton *tintedButton(const QString &text, bool prominent,
                                                   int pixelSize = 12);

public:
    // The style sheet of such a button (the update sheet's buttons look the same).
    [[nodiscard]] static QString tintedButtonStyle(bool prominent, int pixelSize);

protected:
    static void setColour(QLabel *label, const QColor &colour);

private:
    QVBoxLayout *m_body;
};

} // namespace caddora::app
