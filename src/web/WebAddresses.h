#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace caddora::web {

// Where the web tabs' pages live and which hosts they trust.
namespace WebAddresses {

// The host whose https pages and origins are trusted wherever the service address points (a
// build setting; by default the host of the service's built-in root).
[[nodiscard]] QString servicePublicHost();

// "scheme://host[:port]" of the base URL ("https" without a scheme); path and query play no part.
[[nodiscard]] QString serviceOriginText(const QUrl &base);

// The Correction page: "correction" under the service address.
[[nodiscard]] QUrl correctionPageURL();

// The Cinema page: the "cinemaURL" setting when it is https, or http on a loopback host;
// otherwise the page on the service's public site. None when that cannot be read as a URL.
[[nodiscard]] std::optional<QUrl> cinemaPageURL();

} // namespace WebAddresses

} // namespace caddora::web
