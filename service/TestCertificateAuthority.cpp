/*
 * Makes a short-lived certificate authority and a server certificate by running the openssl
 * command-line tool in a given folder, then turns the results into a Qt TLS server configuration.
 * create runs four steps in order: it makes P-256 curve parameters, a self-signed CA, a server key
 * with its signing request, and finally the CA's signature over that request. The last step uses
 * an extension file written beforehand. serverConfiguration reads back the paths that create
 * stored, so it relies on a successful create.
 */
#include "TestCertificateAuthority.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>

namespace caddora::service {

namespace {

// Blocks for up to 30 seconds. Success requires a normal exit with code 0. The output channels are
// merged, so the error text includes whatever the tool printed, labelled with its subcommand. On
// timeout, the QProcess going out of scope kills the process.
bool runOpenssl(const QString &folder, const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl ") + arguments.value(0) + QStringLiteral(" failed: ") +
                     (openssl.error() == QProcess::FailedToStart
                          ? QStringLiteral("the openssl tool is not installed")
                          : QString::fromLocal8Bit(openssl.readAll()).trimmed());
        return false;
    }
    return true;
}

} // namespace

std::optional<TestCertificateAuthority> TestCertificateAuthority::create(const QString &folder,
                                                                         QString *error)
{
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create ") + folder;
        return std::nullopt;
    }
    const QString ecKey = QStringLiteral("-newkey");
    const QString curve = QStringLiteral("ec:") + folder + QStringLiteral("/curve.pem");
    // The order matters: the curve file must exist before both req steps, and the CA files before
    // the signing step. Plain file names resolve against the folder because runOpenssl sets it as
    // the working directory. -nodes leaves the keys unencrypted so the server can load them
    // without a passphrase, and both certificates stay valid for 2 days.
    const QList<QStringList> steps = {
        {"ecparam", "-name", "prime256v1", "-out", "curve.pem"},
        {"req", "-x509", "-new", "-nodes", ecKey, curve, "-keyout", "ca-key.pem", "-out",
         "ca.pem", "-days", "2", "-subj", "/CN=Caddora stand-in test CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"},
        {"req", "-new", "-nodes", ecKey, curve, "-keyout", "server-key.pem", "-out", "server.csr",
         "-subj", "/CN=127.0.0.1"},
        {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
         "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
    };
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                         "extendedKeyUsage=serverAuth\n") < 0) {
        if (error)
            *error = QStringLiteral("cannot write ") + extensions.fileName();
        return std::nullopt;
    }
    // Closing flushes the file before openssl reads it.
    extensions.close();
    for (const QStringList &step : steps) {
        if (!runOpenssl(folder, step, error))
            return std::nullopt;
    }
    TestCertificateAuthority authority;
    authority.m_caPath = folder + QStringLiteral("/ca.pem");
    authority.m_certificatePath = folder + QStringLiteral("/server.pem");
    authority.m_keyPath = folder + QStringLiteral("/server-key.pem");
    return authority;
}

// Starts from Qt's defaults. A certificate or key file that cannot be opened leaves that part
// unset without an error. The key is read as EC PEM to match the generated keys, and VerifyNone
// means clients are not asked for certificates.
QSslConfiguration TestCertificateAuthority::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QFile certificate(m_certificatePath);
    QFile key(m_keyPath);
    if (certificate.open(QIODevice::ReadOnly))
        configuration.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
    if (key.open(QIODevice::ReadOnly))
        configuration.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

} // namespace caddora::service
