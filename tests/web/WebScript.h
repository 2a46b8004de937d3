#pragma once

#include "CaddoraWebView.h"
#include "WebTabView.h"

#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

namespace caddora::test {

// The script's answer in the tab's main frame; fails the running test when none comes in 5 s.
inline QVariant runScript(web::WebTabView &view, const QString &script)
{
    QVariant answer;
    bool done = false;
    view.webView()->page()->runJavaScript(script, [&](const QVariant &result) {
        answer = result;
        done = true;
    });
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 5000); }();
    return answer;
}

} // namespace caddora::test
