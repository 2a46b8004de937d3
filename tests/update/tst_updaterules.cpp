/*
 * Tests the update rules directly, without a network or a manager. Version::parse is checked on
 * texts, and UpdateRules::judge on offers against 1.2.74 build 82. Download links and whole
 * manifests are checked against a manifest address, and UpdateManifest::decode on JSON bodies.
 * Each rule is a data-driven Qt test whose rows state the expected verdict. Decoding failures
 * arrive as a thrown core::APIError.
 */
#include "APIError.h"
#include "TestSupport.h"
#include "UpdateManifest.h"
#include "UpdateRules.h"
#include "Version.h"

#include <QtTest>

using namespace caddora;
using update::UpdateManifest;
using update::Version;
namespace UpdateRules = update::UpdateRules;

namespace {

// 64 hex characters, the exact length the well-formed check accepts; 63 fails.
const QString digest = QString(64, u'a');

// Sets version, build, link and digest, the fields that manifestSanity varies.
UpdateManifest manifest(QString version, qint64 build, QString dmg, QString sha = digest)
{
    UpdateManifest m;
    m.version = std::move(version);
    m.build = build;
    m.dmg = std::move(dmg);
    m.sha256 = std::move(sha);
    return m;
}

} // namespace

// The pure rules of the update check: version texts, what a manifest offers, which links and
// manifests are accepted, and the manifest's decoding.
class TestUpdateRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A version has up to three dot-separated decimal parts, and missing parts are zero, so "1.2"
    // is 1.2.0. One leading plus is allowed, and leading zeros are dropped, so "01.002.0074" is
    // 1.2.74. A fourth part, an empty part, a letter, any minus, a space, a doubled plus and a
    // number too big for qint64 are all refused.
    void versionParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("major");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("patch");
        QTest::newRow("three parts") << "1.2.74" << true << 1LL << 2LL << 74LL;
        QTest::newRow("two parts") << "1.2" << true << 1LL << 2LL << 0LL;
        QTest::newRow("one part") << "7" << true << 7LL << 0LL << 0LL;
        QTest::newRow("leading plus") << "+1.2" << true << 1LL << 2LL << 0LL;
        QTest::newRow("leading zeros") << "01.002.0074" << true << 1LL << 2LL << 74LL;
        QTest::newRow("four parts") << "1.2.74.1" << false << 0LL << 0LL << 0LL;
        QTest::newRow("empty piece") << "1..2" << false << 0LL << 0LL << 0LL;
        QTest::newRow("letter") << "v1.2" << false << 0LL << 0LL << 0LL;
        QTest::newRow("minus inside") << "1.-2" << false << 0LL << 0LL << 0LL;
        // Even minus zero is refused, so the sign is judged on the text and not on the value.
        QTest::newRow("minus zero") << "-0" << false << 0LL << 0LL << 0LL;
        QTest::newRow("empty") << "" << false << 0LL << 0LL << 0LL;
        QTest::newRow("double plus") << "++1" << false << 0LL << 0LL << 0LL;
        QTest::newRow("blank") << " 1" << false << 0LL << 0LL << 0LL;
        // Twenty digits exceed qint64's maximum of about 9.2e18.
        QTest::newRow("overflow") << "99999999999999999999" << false << 0LL << 0LL << 0LL;
    }
    void versionParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const std::optional<Version> version = Version::parse(text);
        QCOMPARE(version.has_value(), accepted);
        if (!accepted)
            return;
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        QCOMPARE(version->major, major);
        QCOMPARE(version->minor, minor);
        QCOMPARE(version->patch, patch);
    }

    // The version decides first, and the build matters only when versions are equal. So 1.2.75
    // build 1 is an offer against build 82, while 1.2 build 500 is older. An older manifest is
    // offered only with allowDowngrade, and is then marked a downgrade. An equal version and build
    // is never offered.
    void offerAgainstTheRunningVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<bool>("allowDowngrade");
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("downgrade");
        // Against 1.2.74 (82).
        QTest::newRow("higher version, low build") << "1.2.75" << 1LL << false << true << false;
        QTest::newRow("same version, higher build") << "1.2.74" << 83LL << false << true << false;
        QTest::newRow("same version and build") << "1.2.74" << 82LL << true << false << false;
        QTest::newRow("older build, normal check") << "1.2.74" << 81LL << false << false << false;
        QTest::newRow("older build, after a switch") << "1.2.74" << 81LL << true << true << true;
        QTest::newRow("lower version, normal check") << "1.2" << 500LL << false << false << false;
        QTest::newRow("lower version, after a switch") << "1.2" << 500LL << true << true << true;
        QTest::newRow("higher major") << "2" << 1LL << true << true << false;
    }
    void offerAgainstTheRunningVersion()
    {
        QFETCH(QString, version);
        QFETCH(qint64, build);
        QFETCH(bool, allowDowngrade);
        QFETCH(bool, available);
        QFETCH(bool, downgrade);
        const auto offer = UpdateRules::judge(version, build, QStringLiteral("1.2.74"), 82,
                                              allowDowngrade);
        QVERIFY(offer);
        QCOMPARE(offer->available, available);
        QCOMPARE(offer->downgrade, downgrade);
        // A version that judge cannot parse yields no verdict at all, rather than a verdict of not
        // available.
        QVERIFY(!UpdateRules::judge(QStringLiteral("1.2.x"), 90, QStringLiteral("1.2.74"), 82,
                                    true));
    }

    // A link must use lower-case https and have a host. That host may be the manifest's own host
    // on any port, even when the manifest itself is http, or one of the maker's two hosts. When
    // the manifest address is an override, its host is accepted too.
    void downloadLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("manifestURL");
        QTest::addColumn<bool>("allowed");
        const QString local = QStringLiteral("http://127.0.0.1:8080/tools/desktop/latest.json");
        QTest::newRow("manifest host, other port") << "https://127.0.0.1:9443/a.tar.gz" << local << true;
        QTest::newRow("plain http") << "http://127.0.0.1:9443/a.tar.gz" << local << false;
        QTest::newRow("scheme in capitals") << "HTTPS://127.0.0.1/a.tar.gz" << local << false;
        QTest::newRow("other host") << "https://example.org/a.tar.gz" << local << false;
        QTest::newRow("maker host") << "https://caddora.app/u/a.tar.gz" << local << true;
        QTest::newRow("maker www host") << "https://www.caddora.app/a.tar.gz" << local << true;
        // An empty host, or a link QUrl cannot parse, is refused.
        QTest::newRow("no host") << "https:///a.tar.gz" << local << false;
        QTest::newRow("not a link") << "https://[bad/a" << local << false;
        QTest::newRow("host of an override")
            << "https://updates.example.net/a.tar.gz"
            << "https://updates.example.net/latest.json" << true;
    }
    void downloadLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, manifestURL);
        QFETCH(bool, allowed);
        QCOMPARE(UpdateRules::isAllowedDownloadURL(link, QUrl(manifestURL)), allowed);
    }

    // A manifest is well formed when its version parses, its build is not 0, and its digest has
    // exactly 64 hex digits in either case. Its link must also pass the download rule against the
    // manifest address.
    void manifestSanity_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<QString>("sha");
        QTest::addColumn<QString>("dmg");
        QTest::addColumn<bool>("wellFormed");
        const QString link = QStringLiteral("https://127.0.0.1/x.tar.gz");
        QTest::newRow("sound") << "1.2.75" << 83LL << digest << link << true;
        QTest::newRow("upper-case digest") << "1.2.75" << 83LL << QString(64, u'F') << link << true;
        QTest::newRow("build 0") << "1.2.75" << 0LL << digest << link << false;
        QTest::newRow("63 digits") << "1.2.75" << 83LL << QString(63, u'a') << link << false;
        // Right length but wrong alphabet: 63 valid digits plus a g.
        QTest::newRow("a g") << "1.2.75" << 83LL << QString(63, u'a') + u'g' << link << false;
        QTest::newRow("http link") << "1.2.75" << 83LL << digest << "http://127.0.0.1/x" << false;
        QTest::newRow("bad version") << "1.x" << 83LL << digest << link << false;
    }
    void manifestSanity()
    {
        QFETCH(QString, version);
        QFETCH(qint64, build);
        QFETCH(QString, sha);
        QFETCH(QString, dmg);
        QFETCH(bool, wellFormed);
        QCOMPARE(UpdateRules::isManifestWellFormed(manifest(version, build, dmg, sha),
                                                   QUrl("http://127.0.0.1:1/latest.json")),
                 wellFormed);
    }

    // The four required keys must be present, with build as a JSON number. notes and the minimum
    // version are optional, may be null, and the minimum is read from either min_macos or
    // minMacos. Unknown keys are ignored, and a body that is not a JSON object fails.
    void manifestDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("minMacos");
        // The "ab" digest and the host-only link would fail isManifestWellFormed, so these rows
        // show that decode checks only shape and types.
        const QByteArray required = R"("version":"1.2.75","build":83,"dmg":"https://h/x","sha256":"ab")";
        QTest::newRow("required only") << "{" + required + "}" << true << "" << "";
        QTest::newRow("nulls") << "{" + required + R"(,"notes":null,"min_macos":null})" << true
                               << "" << "";
        QTest::newRow("snake case") << "{" + required + R"(,"notes":"Fixes","min_macos":"13"})"
                                    << true << "Fixes" << "13";
        QTest::newRow("camel case kept") << "{" + required + R"(,"minMacos":"14.0"})" << true << ""
                                         << "14.0";
        QTest::newRow("unknown keys ignored") << "{" + required + R"(,"extra":[1]})" << true << ""
                                              << "";
        QTest::newRow("no build") << QByteArray(R"({"version":"1","dmg":"x","sha256":"y"})")
                                  << false << "" << "";
        QTest::newRow("build as text")
            << QByteArray(R"({"version":"1","build":"83","dmg":"x","sha256":"y"})") << false << ""
            << "";
        QTest::newRow("not an object") << QByteArray("[1]") << false << "" << "";
        QTest::newRow("not JSON") << QByteArray("<html>") << false << "" << "";
    }
    void manifestDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, decodes);
        QFETCH(QString, notes);
        QFETCH(QString, minMacos);
        // A row expected to fail that still decodes trips QVERIFY(decodes). An unexpected throw
        // prints the error's message.
        try {
            const UpdateManifest m = UpdateManifest::decode(body);
            QVERIFY(decodes);
            QCOMPARE(m.version, QStringLiteral("1.2.75"));
            QCOMPARE(m.build, 83);
            QCOMPARE(m.notes.value_or(QString()), notes);
            QCOMPARE(m.minMacos.value_or(QString()), minMacos);
        } catch (const core::APIError &error) {
            QVERIFY2(!decodes, qPrintable(error.message()));
        }
    }
};

CADDORA_TEST_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
