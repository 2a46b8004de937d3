#include "CardDropTarget.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <algorithm>

namespace caddora::convert_tab {

namespace {

bool carriesFiles(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.cbegin(), urls.cend(),
                       [](const QUrl &url) { return url.isLocalFile(); });
}

} // namespace

CardDropTarget::CardDropTarget(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    m_content->setParent(this);
    m_content->setGeometry(rect());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setAcceptDrops(true);
}

void CardDropTarget::setActive(bool active)
{
    m_isActive = active;
    setAcceptDrops(active);
}

int CardDropTarget::clampedHeight() const
{
    const int natural = m_content->hasHeightForWidth() ? m_content->heightForWidth(width())
                                                       : m_content->sizeHint().height();
    return std::clamp(natural, minimumHeight, maximumHeight);
}

QSize CardDropTarget::sizeHint() const
{
    return {m_content->sizeHint().width(), clampedHeight()};
}

QSize CardDropTarget::minimumSizeHint() const
{
    return {m_content->minimumSizeHint().width(), clampedHeight()};
}

bool CardDropTarget::event(QEvent *event)
{
    // The content's size wish changed: ask the grid for the height again.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void CardDropTarget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_content->setGeometry(rect());
    // The natural height depends on the width (wrapped hints).
    updateGeometry();
}

void CardDropTarget::targeted(bool over)
{
    if (m_onTargeted)
        m_onTargeted(over);
}

void CardDropTarget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!carriesFiles(event->mimeData()))
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    targeted(true);
}

void CardDropTarget::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CardDropTarget::dragLeaveEvent(QDragLeaveEvent *)
{
    targeted(false);
}

void CardDropTarget::dropEvent(QDropEvent *event)
{
    if (performDrop(event->mimeData()->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool CardDropTarget::performDrop(const QList<QUrl> &urls)
{
    // The hover ends before anything else, whatever the drop then does.
    targeted(false);
    QList<QUrl> files;
    std::copy_if(urls.cbegin(), urls.cend(), std::back_inserter(files),
                 [](const QUrl &url) { return url.isLocalFile(); });
    if (files.isEmpty() || !m_onDrop)
        return false;
    return m_onDrop(files);
}

} // namespace caddora::convert_tab
