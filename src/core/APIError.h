#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <variant>

namespace caddora::core {

// The failure of a service call. Callers tell the cases apart (401/403 to refresh tokens,
// 409 at sign-in); what() and message() give the fixed English text shown to the user.
class APIError : public std::exception
{
public:
    struct BadStatus
    {
        qint64 status = 0;
        QString body;
        bool operator==(const BadStatus &) const = default;
    };
    struct Decoding
    {
        QString text;
        bool operator==(const Decoding &) const = default;
    };
    struct NoData
    {
        bool operator==(const NoData &) const = default;
    };
    using Case = std::variant<BadStatus, Decoding, NoData>;

    explicit APIError(Case errorCase);

    [[nodiscard]] static APIError badStatus(qint64 status, const QString &body);
    [[nodiscard]] static APIError decoding(const QString &text);
    [[nodiscard]] static APIError noData();

    [[nodiscard]] const Case &errorCase() const { return m_case; }
    // The case's payload, or nullptr when the error is of another case.
    [[nodiscard]] const BadStatus *asBadStatus() const { return std::get_if<BadStatus>(&m_case); }
    [[nodiscard]] const Decoding *asDecoding() const { return std::get_if<Decoding>(&m_case); }
    [[nodiscard]] bool isNoData() const { return std::holds_alternative<NoData>(m_case); }
    // True for badStatus with exactly this status.
    [[nodiscard]] bool hasStatus(qint64 status) const;

    [[nodiscard]] QString message() const;
    [[nodiscard]] const char *what() const noexcept override;

    bool operator==(const APIError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_what;
};

} // namespace caddora::core
