#pragma once

#include <QString>
#include <QUrl>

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

// Marks the page's drop area (".file-input-area" and "#dropZone") while a file drag hovers
// over it, or takes the mark away.
[[nodiscard]] QString dragOver(bool marked);
// Takes the mark away from ".file-input-area" alone, once the page has its files.
[[nodiscard]] QString clearInputAreaMark();
// Answers the drop target for a drop at the viewport point as {id, x, y} (its centre), or null.
// The Correction page's file label wins; then the drop zone under the point; then the default
// zone ("immDropZone" when `immersiveDefault`, else "dropZone").
[[nodiscard]] QString targetLookup(double x, double y, bool immersiveDefault);
// Hands one dropped file to the page function `function` as the item {name, type, data}: the
// page fetches the base64 text's parts from `fileURLs` side by side, joins them, and tells
// `reportURL` when the call returned or failed.
// Answers `startedSentinel`, or "caddora:error:" and the error when the function is missing.
inline constexpr const char *startedSentinel = "caddora:started";
inline constexpr const char *errorPrefix = "caddora:error:";
[[nodiscard]] QString bridgeInject(const QString &function, const QString &name,
                                   const QList<QUrl> &fileURLs, const QUrl &reportURL);
// Types the key into "#apiKey" and presses "#connect".
[[nodiscard]] QString typeConnectKey(const QString &key);
// The centre of the first element matching the selector as {x, y}, or null.
[[nodiscard]] QString elementCentre(const QString &selector);
// The centre of ".file-input-area" as {x, y}, or null.
[[nodiscard]] QString dropAreaCentre();
// "<status> | rows=<count> | drop=<cx>,<cy>" (or "no-status", "no-drop").
[[nodiscard]] QString statusLine();

} // namespace PageScripts

} // namespace caddora::web
