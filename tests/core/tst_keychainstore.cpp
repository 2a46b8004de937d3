/*
 * Tests KeychainStore's save, load and deleteItem against the desktop Secret Service, reaching
 * beneath it through platform SecretStore to plant raw bytes and clear the item, and through
 * secret-tool to count items as a separate client. init() clears the item before each test unless
 * CADDORA_TEST_WITHOUT_SECRET_SERVICE is set. That variable marks a child run of this same binary
 * whose session bus address leads nowhere, where every operation must fail. The parent checks
 * afterwards that the child left its stored key alone.
 */
#include "BuildConfig.h"
#include "KeychainStore.h"
#include "SecretStore.h"
#include "TestSupport.h"

#include <QProcess>
#include <QtTest>

using namespace caddora::core;
namespace secrets = caddora::platform::SecretStore;

namespace caddora::core::KeychainStore {
// Lets QCOMPARE print a Result on mismatch as its kind number and status; it is declared in the
// Result's namespace so lookup finds it.
char *toString(const Result &result)
{
    return QTest::toString(
        QStringLiteral("Result(%1, %2)").arg(int(result.kind)).arg(result.status));
}
} // namespace caddora::core::KeychainStore

namespace {

const QString service = QString::fromUtf8(caddora::build::appId);
const QString account = QString::fromLatin1(KeychainStore::account);
// Set only in the child process started by withoutSecretServiceEveryOperationFails.
const char *const noServiceVariable = "CADDORA_TEST_WITHOUT_SECRET_SERVICE";

// How many items the Secret Service holds under the key's attributes, asked by another client.
int itemCount()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("service"),
                service, QStringLiteral("account"), account});
    // -1 on timeout or abnormal exit, which never matches an expected count.
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    int count = 0;
    // Counts lines beginning with '[', taking each as one item.
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n'))
        count += line.startsWith('[') ? 1 : 0;
    return count;
}

} // namespace

class TestKeychainStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        caddora::test::resetUserDefaults();
        // With the variable set the service is unreachable, so clearing is skipped.
        if (!qEnvironmentVariableIsSet(noServiceVariable))
            QVERIFY(secrets::clear(service, account).kind != secrets::Status::Kind::Failed);
    }

    void saveReplacesTheOneItemAndDeleteReportsAbsence()
    {
        // Starting from a cleared item, load gives nothing and deletion reports absence rather
        // than failure.
        QCOMPARE(KeychainStore::load(), std::nullopt);
        QCOMPARE(KeychainStore::deleteItem(), KeychainStore::Result::alreadyAbsent());

        QCOMPARE(KeychainStore::save(QStringLiteral("first-key")),
                 KeychainStore::Result::success());
        QCOMPARE(KeychainStore::load(), QStringLiteral("first-key"));
        QCOMPARE(KeychainStore::save(QStringLiteral("second-key ✓")),
                 KeychainStore::Result::success());
        QCOMPARE(KeychainStore::load(), QStringLiteral("second-key ✓"));
        // The second save replaced the item instead of adding another.
        QCOMPARE(itemCount(), 1);

        QCOMPARE(KeychainStore::deleteItem(), KeychainStore::Result::success());
        QCOMPARE(KeychainStore::load(), std::nullopt);
        QCOMPARE(itemCount(), 0);
        // Deleting again stays alreadyAbsent however often it is repeated.
        QCOMPARE(KeychainStore::deleteItem(), KeychainStore::Result::alreadyAbsent());
        QCOMPARE(KeychainStore::deleteItem(), KeychainStore::Result::alreadyAbsent());
    }

    void loadDecodesStrictUtf8_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");

        // Empty stored data counts as present and loads as an empty string.
        QTest::newRow("empty data gives empty text") << QByteArray() << true << QString();
        QTest::newRow("multi-byte text")
            << QByteArray("Schl\xc3\xbcssel \xe2\x80\x94 \xf0\x9f\x94\x91") << true
            << QStringLiteral("Schlüssel — 🔑");
        // Malformed bytes make load return nothing rather than lossy text.
        QTest::newRow("invalid byte") << QByteArray("key\xff") << false << QString();
        QTest::newRow("truncated sequence") << QByteArray("key\xe2\x82") << false << QString();
        QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << false << QString();
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << QString();
        QTest::newRow("Latin-1 text") << QByteArray("cl\xe9") << false << QString();
    }

    void loadDecodesStrictUtf8()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, present);
        QFETCH(QString, expected);

        // Stores raw bytes directly, bypassing save, so load's decoding is tested on its own.
        const auto status = secrets::store(service, account, QStringLiteral("test item"), stored);
        QCOMPARE(status.kind, secrets::Status::Kind::Ok);
        const std::optional<QString> loaded = KeychainStore::load();
        QCOMPARE(loaded.has_value(), present);
        if (present)
            QCOMPARE(*loaded, expected);
    }

    void withoutSecretServiceEveryOperationFails()
    {
        if (qEnvironmentVariableIsSet(noServiceVariable)) {
            QCOMPARE(KeychainStore::save(QStringLiteral("key")).kind,
                     KeychainStore::Result::Kind::Failure);
            QCOMPARE(KeychainStore::load(), std::nullopt);
            QCOMPARE(KeychainStore::deleteItem().kind, KeychainStore::Result::Kind::Failure);
            return;
        }
        // libsecret keeps its connection for the life of the process: check in a child with
        // a session bus address that leads nowhere.
        QCOMPARE(KeychainStore::save(QStringLiteral("kept")), KeychainStore::Result::success());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(noServiceVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/caddora-bus"));
        child.setProcessEnvironment(environment);
        // Runs only this test function inside the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("withoutSecretServiceEveryOperationFails")});
        QVERIFY(child.waitForFinished(30000));
        // On failure the child's test output is shown as the message.
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
        QCOMPARE(KeychainStore::load(), QStringLiteral("kept"));
    }

    void resultsAreEqualByCaseAndStatus()
    {
        using Result = KeychainStore::Result;
        QCOMPARE(Result::failure(-25300), Result::failure(-25300));
        QVERIFY(Result::failure(2) != Result::failure(3));
        // A zero status still differs from success, so the kind is compared and not just the
        // status.
        QVERIFY(Result::failure(0) != Result::success());
        QVERIFY(Result::alreadyAbsent() != Result::success());
    }
};

CADDORA_TEST_MAIN(TestKeychainStore)
#include "tst_keychainstore.moc"
