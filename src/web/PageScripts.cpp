#include "PageScripts.h"

#include <QFile>

namespace caddora::web::PageScripts {

namespace {

const QString sessionKey = QStringLiteral("caddora_session");

// The web channel's own client library, which Qt ships as a resource.
QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString sentinelled(const QString &body)
{
    return QStringLiteral("(function () { try { %1 } catch (e) {} return '%2'; })();")
        .arg(body, QString::fromLatin1(doneSentinel));
}

} // namespace

QString singleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    quoted.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    quoted.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return u'\'' + quoted + u'\'';
}

QString messageBridge()
{
    return webChannelLibrary() + QStringLiteral(R"JS(
(function () {
    'use strict';
    if (window.webkit && window.webkit.messageHandlers) return;
    var queue = [];
    var bridge = null;
    var isMainFrame = window.top === window;
    function deliver(item) {
        bridge.post(item[0], item[1], item[2], isMainFrame, String(location.origin));
    }
    function post(name, body) {
        var isText = typeof body === 'string';
        var text = '';
        if (isText) {
            text = body;
        } else {
            try { text = String(JSON.stringify(body)); } catch (e) { text = String(body); }
        }
        var item = [name, isText, text];
        if (bridge) deliver(item); else queue.push(item);
    }
    function handler(name) {
        return Object.freeze({ postMessage: function (body) { post(name, body); } });
    }
    var handlers = Object.freeze({
        caddoraSession: handler('caddoraSession'),
        caddoraLog: handler('caddoraLog')
    });
    Object.defineProperty(window, 'webkit', {
        value: Object.freeze({ messageHandlers: handlers }), writable: false, configurable: false
    });
    if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.caddoraBridge;
        while (queue.length) deliver(queue.shift());
    });
})();
)JS");
}

QString embedStyle()
{
    return QStringLiteral(R"JS(
(function () {
    var style = document.createElement('style');
    style.id = 'caddora-app-embed';
    style.textContent = '.top-bar { display: none !important; } ' +
        'body { padding-top: 20px !important; }';
    (document.head || document.documentElement).appendChild(style);
})();
)JS");
}

QString consoleForwarder()
{
    return QStringLiteral(R"JS(
(function () {
    function post(text) {
        try {
            var handlers = window.webkit && window.webkit.messageHandlers;
            if (handlers && handlers.caddoraLog) handlers.caddoraLog.postMessage(text);
        } catch (e) {}
    }
    function joined(args) {
        return Array.prototype.map.call(args, function (arg) {
            try { return String(arg); } catch (e) { return ''; }
        }).join(' ');
    }
    ['error', 'warn'].forEach(function (level) {
        var kept = console[level];
        console[level] = function () {
            post('[console.' + level + '] ' + joined(arguments));
            return kept.apply(console, arguments);
        };
    });
    function part(value) { return value === undefined || value === null ? '' : String(value); }
    window.addEventListener('error', function (event) {
        post('[window.onerror] ' + part(event.message) + ' @ ' + part(event.filename) + ':' +
             part(event.lineno));
    });
})();
)JS");
}

QString sessionWatcher(const QString &expectedOrigin)
{
    return QStringLiteral(R"JS(
(function () {
    var key = %1;
    var expectedOrigin = %2;
    function current() {
        try { return localStorage.getItem(key); } catch (e) { return null; }
    }
    var last = current();
    function notify() {
        if (location.origin !== expectedOrigin) return;
        var value = current();
        if (value === last) return;
        var previous = last;
        last = value;
        var handlers = window.webkit && window.webkit.messageHandlers;
        if (handlers && handlers.caddoraSession) {
            handlers.caddoraSession.postMessage(JSON.stringify({
                v: value ? value : '', p: previous ? previous : ''
            }));
        }
    }
    var setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (name) {
        var result = setItem.apply(this, arguments);
        if (String(name) === key) notify();
        return result;
    };
    var removeItem = Storage.prototype.removeItem;
    Storage.prototype.removeItem = function (name) {
        var result = removeItem.apply(this, arguments);
        if (String(name) === key) notify();
        return result;
    };
    window.addEventListener('load', notify);
})();
)JS")
        .arg(singleQuoted(sessionKey), singleQuoted(expectedOrigin));
}

QString setSession(const QString &payload)
{
    // The payload is the store's own JSON object text, placed as an object literal.
    return sentinelled(
        QStringLiteral("var __caddoraSession = JSON.parse(JSON.stringify(%1)); "
                       "localStorage.setItem(%2, JSON.stringify(__caddoraSession)); "
                       "window.dispatchEvent(new CustomEvent('caddora:session-updated', "
                       "{ detail: __caddoraSession }));")
            .arg(payload, singleQuoted(sessionKey)));
}

QString removeSession()
{
    return sentinelled(QStringLiteral("localStorage.removeItem(%1); "
                                      "window.dispatchEvent(new CustomEvent("
                                      "'caddora:session-updated', { detail: null }));")
                           .arg(singleQuoted(sessionKey)));
}

QString readSession()
{
    return QStringLiteral("(function () { try { var value = localStorage.getItem(%1); "
                          "return value === null ? '' : value; } catch (e) { return ''; } })();")
        .arg(singleQuoted(sessionKey));
}

} // namespace caddora::web::PageScripts
