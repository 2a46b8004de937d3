#pragma once

#include <QSslConfiguration>
#include <QString>

#include <optional>

namespace caddora::service {

// A certificate authority made afresh for one run of the stand-in, and a server certificate
// for 127.0.0.1 and localhost signed by it, made with the openssl tool in the given folder.
// Nothing trusts it unless told: the application only when CADDORA_DEV_CA_FILE names
// caCertificatePath().
class TestCertificateAuthority
{
public:
    // Nothing when the openssl tool is missing or fails; the reason goes to error.
    [[nodiscard]] static std::optional<TestCertificateAuthority> create(const QString &folder,
                                                                        QString *error = nullptr);

    [[nodiscard]] QString caCertificatePath() const { return m_caPath; }
    // The server side of a TLS listener on loopback.
    [[nodiscard]] QSslConfiguration serverConfiguration() const;

private:
    QString m_caPath;
    QString m_certificatePath;
    QString m_keyPath;
};

} // namespace caddora::service
