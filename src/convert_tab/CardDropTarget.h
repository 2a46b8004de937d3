#pragma once

#include "FileDropTarget.h"

namespace caddora::convert_tab {

// Wraps a card: takes file drags on the card's whole area while active, reports a drag over it
// and hands the dropped files on. It knows nothing of what a drop does. Its height follows the
// card's content, kept between 255 and 600.
class CardDropTarget : public ui::FileDropTarget
{
    Q_OBJECT
public:
    static constexpr int minimumHeight = 255;
    static constexpr int maximumHeight = 600;

    // Takes ownership of the content, which fills the target.
    explicit CardDropTarget(QWidget *content, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return m_content; }

    // The content's natural height at the current width, limited to 255 … 600.
    [[nodiscard]] int clampedHeight() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_content;
};

} // namespace caddora::convert_tab
