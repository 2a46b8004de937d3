#pragma once

#include <QWidget>

namespace caddora::ui {

// The dashed, rounded area that invites a drop: on the page colour, its border in the hairline
// colour; while a drag is over it, on the soft accent with the border in the accent.
class DashedDropArea : public QWidget
{
    Q_OBJECT
public:
    explicit DashedDropArea(QWidget *parent = nullptr);

    [[nodiscard]] bool isDropping() const { return m_dropping; }
    void setDropping(bool dropping);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_dropping = false;
};

} // namespace caddora::ui
