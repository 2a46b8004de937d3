#pragma once

#include <QString>

namespace caddora::core {

// What the tabs and the connection indicator show of the sign-in. Only the connected and
// failed cases carry text (the client id, a message for the user).
class ConnectionState
{
public:
    enum class Kind { Disconnected, Connecting, Connected, Failed };

    ConnectionState() = default;

    [[nodiscard]] static ConnectionState disconnected() { return {}; }
    [[nodiscard]] static ConnectionState connecting() { return ConnectionState(Kind::Connecting); }
    [[nodiscard]] static ConnectionState connected(const QString &clientId)
    {
        return ConnectionState(Kind::Connected, clientId);
    }
    [[nodiscard]] static ConnectionState failed(const QString &message)
    {
        return ConnectionState(Kind::Failed, message);
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isConnected() const { return m_kind == Kind::Connected; }
    // The client id while connected, else empty.
    [[nodiscard]] QString clientId() const { return isConnected() ? m_text : QString(); }
    // The message of a failed sign-in, else empty.
    [[nodiscard]] QString message() const { return m_kind == Kind::Failed ? m_text : QString(); }

    bool operator==(const ConnectionState &) const = default;

private:
    explicit ConnectionState(Kind kind, const QString &text = {})
        : m_kind(kind)
        , m_text(text)
    {}

    Kind m_kind = Kind::Disconnected;
    QString m_text;
};

} // namespace caddora::core
