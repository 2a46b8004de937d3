#pragma once

#include <QList>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;

namespace caddora::ui {

// A widget that takes drags carrying file URLs while active, reports a drag entering and
// leaving, and hands the dropped file URLs (in the order given, other URLs left out) to its drop
// action. Drags without file URLs pass it by. It knows nothing of what a drop does.
class FileDropTarget : public QWidget
{
    Q_OBJECT
public:
    // Answers whether the drop was taken.
    using DropAction = std::function<bool(const QList<QUrl> &)>;
    // True while a file drag is over the target, false once it has left or ended.
    using TargetedAction = std::function<void(bool)>;

    explicit FileDropTarget(QWidget *parent = nullptr);

    [[nodiscard]] bool isActive() const { return m_isActive; }
    // While inactive the target takes no drags.
    void setActive(bool active);
    void setOnDrop(DropAction action) { m_onDrop = std::move(action); }
    void setOnTargeted(TargetedAction action) { m_onTargeted = std::move(action); }

    // What a drop does with the dropped URLs: ends the hover, then hands on the files.
    [[nodiscard]] bool performDrop(const QList<QUrl> &urls);
    // Where the drop being performed landed, in this widget's coordinates.
    [[nodiscard]] QPointF dropPosition() const { return m_dropPosition; }

    // The file URLs a drag carries, in order; other URLs are left out.
    [[nodiscard]] static QList<QUrl> fileURLs(const QMimeData *mime);
    [[nodiscard]] static bool carriesFiles(const QMimeData *mime);

protected:
    // Hooks for what a subclass notes about a drag; they change nothing of the drop.
    virtual void fileDragEntered() {}
    virtual void filesDropping(qsizetype count) {}

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reportTargeted(bool targeted);

    bool m_isActive = true;
    QPointF m_dropPosition;
    DropAction m_onDrop;
    TargetedAction m_onTargeted;
};

} // namespace caddora::ui
