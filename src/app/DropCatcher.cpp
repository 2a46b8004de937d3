/*
 * Wraps the tab area's content edge to edge and writes each drag entry and each drop's file count
 * to the shared diagnostics log, under the "drop" tag.
 */
#include "DropCatcher.h"

#include "DiagnosticsLogger.h"

#include <QVBoxLayout>

namespace caddora::app {

namespace {

void logDrop(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

} // namespace

DropCatcher::DropCatcher(QWidget *content, QWidget *parent)
    : FileDropTarget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    // With no margins, the catcher covers exactly the area of its content.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

void DropCatcher::fileDragEntered()
{
    logDrop(QStringLiteral("drag entered window"));
}

void DropCatcher::filesDropping(qsizetype count)
{
    logDrop(QStringLiteral("window-level drop files=%1").arg(count));
}

} // namespace caddora::app
