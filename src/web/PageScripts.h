#pragma once

#include <QString>

namespace caddora::web {

// The scripts the web tabs put into the service's pages. Scripts whose outcome matters end with
// `doneSentinel`: the web engine reports no script errors, so any other answer is a failure.
namespace PageScripts {

inline constexpr const char *doneSentinel = "caddora:done";

// The text as a single-quoted script string: backslashes doubled, then quotes escaped (and line
// breaks escaped, which would end the string).
[[nodiscard]] QString singleQuoted(const QString &text);

// Gives the page `window.webkit.messageHandlers.<name>.postMessage(body)` for "caddoraSession"
// and "caddoraLog" over the web channel object "caddoraBridge"; posts wait until the channel
// is ready. Text passes unchanged; anything else is marked as not text.
[[nodiscard]] QString messageBridge();
// Hides the page's own top bar inside the application.
[[nodiscard]] QString embedStyle();
// Forwards console.error, console.warn and uncaught errors to "caddoraLog".
[[nodiscard]] QString consoleForwarder();
// Reports every change of the stored session to "caddoraSession" as {"v": new, "p": previous},
// only while the page's origin is exactly the expected one.
[[nodiscard]] QString sessionWatcher(const QString &expectedOrigin);

// Stores the session (JSON object text) in the page and announces it with
// "caddora:session-updated".
[[nodiscard]] QString setSession(const QString &payload);
// Removes the stored session and announces it with a null detail.
[[nodiscard]] QString removeSession();
// Answers the stored session text, or the empty text when there is none.
[[nodiscard]] QString readSession();

} // namespace PageScripts

} // namespace caddora::web
