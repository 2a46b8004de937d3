/*
 * Forwards each message the page posts over the web channel, unchecked and field for field, to the
 * receiver given when built.
 */
#include "PageBridge.h"

namespace caddora::web {

PageBridge::PageBridge(Receiver receiver, QObject *parent)
    : QObject(parent)
    , m_receiver(std::move(receiver))
{}

void PageBridge::post(const QString &name, bool isText, const QString &text, bool isMainFrame,
                      const QString &origin)
{
    m_receiver(Message{name, isText, text, isMainFrame, origin});
}

} // namespace caddora::web
