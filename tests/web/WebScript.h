#pragma once

#include "CaddoraWebView.h"
#include "DropFileScheme.h"
#include "TestSupport.h"
#include "WebTabView.h"

#include <QApplication>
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
