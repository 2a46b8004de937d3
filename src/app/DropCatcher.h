#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace caddora::app {

// The drop target of the main window's whole tab area: it takes file drags everywhere in the
// wrapped content that no nested drop target claims, reports a drag entering and leaving, and
// hands the dropped file URLs to its drop action. Drags without file URLs pass it by.
class DropCatcher : public QWidget
{
    Q_OBJECT
public:
    // Answers whether the drop was taken.
    using DropAction = std::function<bool(const QList<QUrl> &)>;
    // True while a file drag is over the area, false once it has left or ended.
    using TargetedAction = std::function<void(bool)>;

    explicit DropCatcher(QWidget *content, QWidget *parent = nullptr);

    void setOnDrop(DropAction action) { m_onDrop = std::move(action); }
    void setOnTargeted(TargetedAction action) { m_onTargeted = std::move(action); }
    [[nodiscard]] QWidget *content() const { return m_content; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reportTargeted(bool targeted);

    QWidget *m_content;
    DropAction m_onDrop;
    TargetedAction m_onTargeted;
};

} // namespace caddora::app
