#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace caddora::convert_tab {

// Wraps a card: takes file drags on the card's whole area while active, reports a drag over it
// and hands the dropped files on. It knows nothing of what a drop does. Its height follows the
// card's content, kept between 255 and 600.
class CardDropTarget : public QWidget
{
    Q_OBJECT
public:
    // Answers whether the drop was taken.
    using DropAction = std::function<bool(const QList<QUrl> &)>;
    using TargetedAction = std::function<void(bool)>;

    static constexpr int minimumHeight = 255;
    static constexpr int maximumHeight = 600;

    // Takes ownership of the content, which fills the target.
    explicit CardDropTarget(QWidget *content, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    // While inactive the target takes no drags.
    void setActive(bool active);
    void setOnDrop(DropAction action) { m_onDrop = std::move(action); }
    void setOnTargeted(TargetedAction action) { m_onTargeted = std::move(action); }

    // The content's natural height at the current width, limited to 255 … 600.
    [[nodiscard]] int clampedHeight() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    // What a drop does with the dropped URLs: files only, in the order given.
    [[nodiscard]] bool performDrop(const QList<QUrl> &urls);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void targeted(bool over);

    QWidget *m_content;
    bool m_isActive = true;
    DropAction m_onDrop;
    TargetedAction m_onTargeted;
};

} // namespace caddora::convert_tab
