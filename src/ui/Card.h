#pragma once

#include <QFrame>

class QVBoxLayout;

namespace caddora::ui {

// The Convert tab's panel for the queue and the sign-in hint: the full width, padded, on the
// card colour, with a rounded hairline border; its content stacked leading-aligned, 14 apart.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr);

    [[nodiscard]] QVBoxLayout *content() const { return m_content; }

private:
    QVBoxLayout *m_content;
};

} // namespace caddora::ui
