/*
 * Builds the JavaScript texts the web tabs inject into or run in the service's pages, with any
 * caller text embedded through singleQuoted so it lands as a string literal and not as code. The
 * setup scripts (messageBridge, embedStyle, consoleForwarder, sessionWatcher) install page-side
 * hooks. The console forwarder and the session watcher post through the
 * `window.webkit.messageHandlers` that the bridge defines, looking it up on each post. The session
 * scripts setSession and removeSession are wrapped by sentinelled so their answer can be checked.
 * readSession, targetLookup, elementCentre and statusLine answer values, and bridgeInject answers
 * at once but reports the outcome later by a request to a report URL.
 */
#include "PageScripts.h"

#include <QFile>

namespace caddora::web::PageScripts {

namespace {

// The localStorage key that readSession, setSession, removeSession and sessionWatcher must all
// share. Because setSession writes it through the patched `Storage.prototype.setItem`, a native
// push is reported back by the watcher as a "caddoraSession" message.
const QString sessionKey = QStringLiteral("caddora_session");

// The web channel's own client library, which Qt ships as a resource.
QString webChannelLibrary()
{
    // A resource that cannot be opened yields the empty text, so the bridge is then returned
    // without the channel library in front of it.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Wraps a body so the script answers doneSentinel once the wrapper runs. For example, "x();"
// becomes "(function () { try { x(); } catch (e) {} return 'caddora:done'; })();". An exception in
// the body is caught, so the sentinel shows the script ran, not that the body succeeded. A body
// that does not parse stops the whole script, and then no sentinel comes back.
QString sentinelled(const QString &body)
{
    return QStringLiteral("(function () { try { %1 } catch (e) {} return '%2'; })();")
        .arg(body, QString::fromLatin1(doneSentinel));
}

} // namespace

QString singleQuoted(const QString &text)
{
    // The order matters: backslashes are doubled first, or the backslashes added by the later
    // escapes would be doubled too. Trace for a'b\c: a'b\\c, then a\'b\\c, then wrapped as
    // 'a\'b\\c'. U+2028 and U+2029 are escaped because older JavaScript treats them as line
    // terminators inside string literals.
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
    // In the script, an existing `window.webkit.messageHandlers` is left alone. isMainFrame is
    // fixed at injection, and each delivery sends name, isText, text, isMainFrame and
    // `location.origin` to "caddoraBridge". Non-text bodies go through JSON.stringify, or String
    // when that throws. Posts made before the channel connects are queued and flushed in order.
    // Without `qt.webChannelTransport` they stay queued. Freezing and a non-writable,
    // non-configurable property keep page code from replacing the handlers.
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
    // The style element is appended to documentElement when the script runs before head exists.
    // The `!important` rules override the page's own rules for the top bar and the body padding.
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
    // In the script, `last` is read once at injection, and notify posts only when the stored value
    // differs from it. The origin is compared exactly on each notify. The patch is on
    // Storage.prototype, so setItem or removeItem with this key on any storage triggers a check,
    // but the check always reads localStorage. A missing value is sent as empty text. For example,
    // a sign-out posts {"v":"","p":"<old text>"}. The 'load' listener catches changes made between
    // injection and load.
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

// JSON.parse(JSON.stringify(...)) makes a plain copy of the literal, which is stored as JSON text
// and sent as the event's detail. A payload that is not valid object text breaks the parse, so the
// sentinel is not answered and pushNativeSession treats the push as failed.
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
    // Clears the key and dispatches the same event with a null detail, so page listeners see a
    // sign-out the same way they see an update.
    return sentinelled(QStringLiteral("localStorage.removeItem(%1); "
                                      "window.dispatchEvent(new CustomEvent("
                                      "'caddora:session-updated', { detail: null }));")
                           .arg(singleQuoted(sessionKey)));
}

QString readSession()
{
    // Not sentinelled. A missing key and a localStorage access that throws both answer '', so
    // callers cannot tell them apart.
    return QStringLiteral("(function () { try { var value = localStorage.getItem(%1); "
                          "return value === null ? '' : value; } catch (e) { return ''; } })();")
        .arg(singleQuoted(sessionKey));
}

} // namespace caddora::web::PageScripts

namespace caddora::web::PageScripts {

QString dragOver(bool marked)
{
    // %1 appears twice and is filled with the classList method name, "add" or "remove". Either
    // element may be absent and is then skipped.
    return QStringLiteral("(function () { var area = document.querySelector('.file-input-area'); "
                          "var zone = document.getElementById('dropZone'); "
                          "if (area) area.classList.%1('drag-over'); "
                          "if (zone) zone.classList.%1('drag-over'); })();")
        .arg(marked ? QStringLiteral("add") : QStringLiteral("remove"));
}

QString clearInputAreaMark()
{
    // Leaves any mark on "#dropZone" in place. Only the input area's mark is cleared.
    return QStringLiteral("(function () { var area = document.querySelector('.file-input-area'); "
                          "if (area) area.classList.remove('drag-over'); })();");
}

QString targetLookup(double x, double y, bool immersiveDefault)
{
    // In the script, the Correction label wins. Without it, the input area or the file input
    // counts only when the page defines `caddoraInjectFiles`, and the id answered is then
    // 'correction', not the element's id. Otherwise the element under the point is checked for an
    // enclosing drop zone, and the immersive zone is tried first. %3 is replaced by the name of a
    // JavaScript variable ('immersive' or 'normal'), which may hold null. Coordinates use 17
    // significant digits so the doubles survive the trip through text.
    return QStringLiteral(R"JS(
(function () {
    function centre(id, element) {
        var r = element.getBoundingClientRect();
        return { id: id, x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }
    var taken = document.querySelector('label[for="files"]');
    if (!taken && typeof window.caddoraInjectFiles === 'function')
        taken = document.querySelector('.file-input-area') ||
                document.querySelector('input[type="file"]');
    if (taken) return centre('correction', taken);
    var normal = document.getElementById('dropZone');
    var immersive = document.getElementById('immDropZone');
    if (!normal && !immersive) return null;
    var target = null;
    var hit = document.elementFromPoint(%1, %2);
    if (hit && typeof hit.closest === 'function') {
        if (immersive && hit.closest('#immDropZone')) target = immersive;
        else if (normal && hit.closest('#dropZone')) target = normal;
    }
    if (!target) target = %3;
    if (!target) return null;
    return centre(target.id, target);
})();
)JS")
        .arg(QString::number(x, 'g', 17), QString::number(y, 'g', 17),
             immersiveDefault ? QStringLiteral("immersive") : QStringLiteral("normal"));
}

QString bridgeInject(const QString &function, const QString &name, const QList<QUrl> &fileURLs,
                     const QUrl &reportURL)
{
    // Each URL is fully encoded and single-quoted so that the joined list forms the elements of a
    // JavaScript array literal.
    QStringList quotedURLs;
    for (const QUrl &url : fileURLs)
        quotedURLs.append(singleQuoted(url.toString(QUrl::FullyEncoded)));
    // The six arguments fill %1 to %6 by position. The script answers at once:
    // "caddora:error:TypeError: window.<name> is not a function" when the function is missing,
    // otherwise startedSentinel. Parts are stored by index, so they are joined in fileURLs order
    // whatever order they arrive in. The first network error aborts the other requests, and
    // `failed` makes sure only one report is sent. The outcome is reported as "<reportURL>?ok" or
    // "?error=<encoded message>". `caddoraInjectFiles` receives an array of one item, and any
    // other function receives the item itself.
    return QStringLiteral(R"JS(
(function () {
    var call = %1;
    var inject = window[call];
    if (typeof inject !== 'function')
        return %5 + 'TypeError: window.' + call + ' is not a function';
    var name = %2;
    function report(error) {
        var tell = new XMLHttpRequest();
        tell.open('GET', %4 + (error === null ? '?ok' : '?error=' + encodeURIComponent(error)));
        tell.send();
    }
    var urls = [%3];
    var parts = new Array(urls.length);
    var left = urls.length;
    var failed = false;
    var requests = urls.map(function (url, index) {
        var request = new XMLHttpRequest();
        request.open('GET', url);
        // Served as base64 text already, the shape the pages take.
        request.responseType = 'text';
        request.onerror = function () {
            if (failed) return;
            failed = true;
            requests.forEach(function (other) { if (other !== request) other.abort(); });
            report('the dropped file could not be fetched');
        };
        request.onload = function () {
            if (failed) return;
            parts[index] = request.responseText;
            if (--left > 0) return;
            var item = { name: name, type: 'audio/wav', data: parts.join('') };
            parts = null;
            try {
                if (call === 'caddoraInjectFiles') inject.call(window, [item]);
                else inject.call(window, item);
            } catch (e) {
                report(String(e));
                return;
            }
            report(null);
        };
        return request;
    });
    requests.forEach(function (request) { request.send(); });
    return %6;
})();
)JS")
        .arg(singleQuoted(function), singleQuoted(name), quotedURLs.join(QLatin1String(", ")),
             singleQuoted(reportURL.toString(QUrl::FullyEncoded)),
             singleQuoted(QString::fromLatin1(errorPrefix)),
             singleQuoted(QString::fromLatin1(startedSentinel)));
}

QString typeConnectKey(const QString &key)
{
    // Sets the field's value directly and clicks "#connect" if it exists. A page without "#apiKey"
    // is left untouched. The script answers nothing that a caller could check.
    return QStringLiteral("(function () { var field = document.getElementById('apiKey'); "
                          "if (!field) return; field.value = %1; "
                          "var connect = document.getElementById('connect'); "
                          "if (connect) connect.click(); })();")
        .arg(singleQuoted(key));
}

QString elementCentre(const QString &selector)
{
    // The centre comes from getBoundingClientRect and is in viewport coordinates, which is the
    // shape PageProbes::pagePoint reads.
    return QStringLiteral("(function () { var element = document.querySelector(%1); "
                          "if (!element) return null; var r = element.getBoundingClientRect(); "
                          "return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })();")
        .arg(singleQuoted(selector));
}

QString dropAreaCentre()
{
    // Uses the same selector that dragOver marks.
    return elementCentre(QStringLiteral(".file-input-area"));
}

QString statusLine()
{
    // The script counts every tr under "#queue" and rounds the drop area's centre. For example, it
    // might answer "Ready | rows=3 | drop=400,250".
    return QStringLiteral(R"JS(
(function () {
    var status = document.getElementById('status');
    var text = status ? status.textContent : 'no-status';
    var rows = document.querySelectorAll('#queue tr').length;
    var area = document.querySelector('.file-input-area');
    var drop = 'no-drop';
    if (area) {
        var r = area.getBoundingClientRect();
        drop = 'drop=' + Math.round(r.left + r.width / 2) + ',' + Math.round(r.top + r.height / 2);
    }
    return text + ' | rows=' + rows + ' | ' + drop;
})();
)JS");
}

} // namespace caddora::web::PageScripts
