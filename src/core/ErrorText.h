#pragma once

#include <QString>

#include <exception>

namespace caddora::core {

// The message shown to the user for a caught failure: the application's own errors give their
// message(), anything else its what() read as UTF-8.
[[nodiscard]] QString errorMessage(const std::exception &error);

} // namespace caddora::core
