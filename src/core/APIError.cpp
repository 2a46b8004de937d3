/*
 * Implements the API failure exception over a variant of three cases: a bad status with its body,
 * a decoding failure text, or no data. The constructor formats the message once and keeps its
 * UTF-8 bytes, so what() returns a pointer that lives as long as the error. hasStatus tests for
 * one status without reaching into the variant.
 */
#include "APIError.h"

namespace caddora::core {

namespace {

// Merges the lambdas into one visitor, so std::visit picks the lambda matching the held case.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Spelled out for compilers without deduction for aggregates (clang 14).
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

APIError::APIError(Case errorCase)
    : m_case(std::move(errorCase))
    , m_what(message().toUtf8())
{}

APIError APIError::badStatus(qint64 status, const QString &body)
{
    return APIError(BadStatus{status, body});
}

APIError APIError::decoding(const QString &text)
{
    return APIError(Decoding{text});
}

APIError APIError::noData()
{
    return APIError(NoData{});
}

bool APIError::hasStatus(qint64 status) const
{
    // False for the decoding and no-data cases, which carry no status.
    const BadStatus *bad = asBadStatus();
    return bad && bad->status == status;
}

QString APIError::message() const
{
    return std::visit(Overloaded{
                          [](const BadStatus &bad) {
                              // badStatus(500, "oops") reads "Server error 500: oops".
                              return QStringLiteral("Server error %1: %2")
                                  .arg(QString::number(bad.status), bad.body);
                          },
                          [](const Decoding &decoding) {
                              return QStringLiteral("Unexpected response: ") + decoding.text;
                          },
                          [](const NoData &) { return QStringLiteral("No data received."); },
                      },
                      m_case);
}

const char *APIError::what() const noexcept
{
    return m_what.constData();
}

} // namespace caddora::core
