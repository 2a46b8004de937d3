#pragma once

#include <memory>

class QWebEngineProfile;

namespace caddora::web {

// The one persistent web profile both web tabs share, so the pages' cookies and local storage
// survive restarts (the default profile keeps nothing). Its storage lies in the application's
// data folder. Every holder keeps it alive: the pages that use it must go before it does.
namespace WebProfile {

[[nodiscard]] std::shared_ptr<QWebEngineProfile> shared();

inline constexpr const char *userAgent = "CaddoraDesktop/1.0 (Safari WebView)";

} // namespace WebProfile

} // namespace caddora::web
