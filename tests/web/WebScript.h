#pragma once

#include "CaddoraWebView.h"
#include "DropFileScheme.h"
#include "SessionStore.h"
#include "StandInFixture.h"
#include "TestSupport.h"
#include "WebTabView.h"

#include <QApplication>
#include <QPointF>
#include <QSize>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <optional>

namespace caddora::test {

inline constexpr int pageLoadTimeoutMs = 20000;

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

// A shown tab of the page whose load has finished; `prepare` gets it before it is shown. Fails
// the running test when the page does not load.
inline std::unique_ptr<web::WebTabView>
openTab(const StandInFixture &fixture, core::SessionStore &store, const QUrl &url,
        bool isCorrection, QSize size, const std::function<void(web::WebTabView &)> &prepare = {})
{
    auto view = std::make_unique<web::WebTabView>(url, isCorrection, true, store);
    if (prepare)
        prepare(*view);
    view->resize(size);
    view->show();
    const QString finished = QStringLiteral("didFinish ") + url.toString();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(fixture.lines(QStringLiteral("web")).contains(finished),
                                   pageLoadTimeoutMs); }();
    return view;
}

// The centre of the first element the selector finds, in the page's viewport; none without
// such an element.
inline std::optional<QPointF> elementCentre(web::WebTabView &view, const QString &selector)
{
    const QVariantList centre =
        runScript(view, QStringLiteral("var r = document.querySelector('%1').getBoundingClientRect();"
                                       " [r.x + r.width / 2, r.y + r.height / 2]")
                            .arg(selector))
            .toList();
    if (centre.size() != 2)
        return std::nullopt;
    return QPointF(centre.at(0).toDouble(), centre.at(1).toDouble());
}

} // namespace caddora::test

// Like CADDORA_TEST_GUI_MAIN, with the shared graphics contexts and the drop scheme the web
// engine needs before it starts.
#define CADDORA_TEST_WEB_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        caddora::test::IsolatedHome home;                                                          \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        caddora::web::DropFileScheme::registerScheme();                                            \
        QApplication app(argc, argv);                                                              \
        caddora::test::resetUserDefaults();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
