// The floor for launching an application on Qt WebEngine: a bare Qt Widgets window holding two
// web views, each loading the page given on the command line (none: about:blank), written as
// plainly as such a program is. bench_launch starts it beside the application.
// Usage: bench_launch_bare [first page] [second page]

#include <QApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Two web views"));
    auto *layout = new QHBoxLayout(&window);
    for (int i = 1; i <= 2; ++i) {
        auto *view = new QWebEngineView;
        view->load(
            QUrl(argc > i ? QString::fromLocal8Bit(argv[i]) : QStringLiteral("about:blank")));
        layout->addWidget(view);
    }
    window.resize(1200, 780);
    window.show();
    return application.exec();
}
