#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace caddora::analysis {

// The analysis runner's own failures, in the domain "Caddora" with their small codes. The kind
// tells them apart; the code is what the user's error domain shows.
class AnalysisError : public std::exception
{
public:
    enum class Kind { Deadline, NotConnected, SessionEnded, TooLarge };

    // Code 2: polling passed its deadline.
    [[nodiscard]] static AnalysisError deadline();
    // Code 3: a service call without a session.
    [[nodiscard]] static AnalysisError notConnected();
    // Code 3: the session ended while the job was being polled.
    [[nodiscard]] static AnalysisError sessionEnded();
    // Code 4: the file is above the upload limit.
    [[nodiscard]] static AnalysisError tooLarge(const QString &name);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] static QString domain() { return QStringLiteral("Caddora"); }
    [[nodiscard]] int code() const;
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    AnalysisError(Kind kind, QString message);

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace caddora::analysis
