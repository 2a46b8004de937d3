#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace caddora::web {

// The object the page's message handlers post to over the web channel. It believes nothing
// itself: the web tab checks the sender against its page on arrival.
class PageBridge : public QObject
{
    Q_OBJECT
public:
    struct Message
    {
        QString name;
        bool isText = false;
        QString text;       // the body when it is text, else its textual form
        bool isMainFrame = false; // as the sending frame reports it
        QString origin;     // as the sending frame reports it
    };
    using Receiver = std::function<void(const Message &)>;

    explicit PageBridge(Receiver receiver, QObject *parent = nullptr);

    Q_INVOKABLE void post(const QString &name, bool isText, const QString &text, bool isMainFrame,
                          const QString &origin);

private:
    Receiver m_receiver;
};

} // namespace caddora::web
