#pragma once

#include <QString>

#include <optional>

namespace caddora::core {

// The user's client key, kept in one Secret Service item (service = the application id,
// account "client-key") so the application can sign in by itself at launch. Synchronous and
// callable from any thread. There is no other store: without a Secret Service every call fails.
namespace KeychainStore {

// The outcome of a write or delete.
struct Result
{
    enum class Kind { Success, AlreadyAbsent, Failure };

    Kind kind = Kind::Success;
    qint32 status = 0; // the Secret Service's error code; 0 unless Failure

    [[nodiscard]] static Result success() { return {}; }
    [[nodiscard]] static Result alreadyAbsent() { return {Kind::AlreadyAbsent, 0}; }
    [[nodiscard]] static Result failure(qint32 status) { return {Kind::Failure, status}; }

    friend bool operator==(const Result &, const Result &) = default;
};

inline constexpr const char *account = "client-key";

// Stores the key as UTF-8, replacing the data of the existing item. Never AlreadyAbsent.
[[nodiscard]] Result save(const QString &key);
// The stored key; none when there is no item, no Secret Service, or the data is not UTF-8.
[[nodiscard]] std::optional<QString> load();
// Removes the item; AlreadyAbsent when there was none.
[[nodiscard]] Result deleteItem();

} // namespace KeychainStore
} // namespace caddora::core
