#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTest>

namespace caddora::test {

// Gives the test process a home folder of its own (settings, data and temporary files),
// removed when the process ends, so tests never see each other's or the user's files.
class IsolatedHome
{
public:
    IsolatedHome();
    ~IsolatedHome();
    IsolatedHome(const IsolatedHome &) = delete;
    IsolatedHome &operator=(const IsolatedHome &) = delete;

    [[nodiscard]] QString path() const { return m_path; }

private:
    QString m_path;
};

// Points the application's settings at a fresh file inside the isolated home and drops
// any launch-argument overrides; call from init() for a clean slate per test.
void resetUserDefaults();

// The processes running this program file, children of ours or not (a program that an install
// helper started is none of ours).
[[nodiscard]] QList<qint64> processesOf(const QString &program);

} // namespace caddora::test

// Like QTEST_GUILESS_MAIN, with an isolated home made before Qt starts.
#define CADDORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        caddora::test::IsolatedHome home;                                                          \
        QCoreApplication app(argc, argv);                                                          \
        caddora::test::resetUserDefaults();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Like QTEST_MAIN for widget tests, with an isolated home made before Qt starts. The test file
// includes <QApplication>.
#define CADDORA_TEST_GUI_MAIN(TestObject)                                                          \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        caddora::test::IsolatedHome home;                                                          \
        QApplication app(argc, argv);                                                              \
        caddora::test::resetUserDefaults();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
