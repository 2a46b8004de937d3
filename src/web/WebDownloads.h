#pragma once

#include <QString>

#include <optional>

class QWebEngineDownloadRequest;

namespace caddora::web {

// Files the service's pages offer: saved into the user's Downloads folder under a name that
// overwrites nothing; a failed download is logged and told to the user by a notification.
namespace WebDownloads {

// Where a download with this suggested name goes: its last path component ("download" when
// empty) in the Downloads folder, numbered "name (n).ext" past files already there. None
// without a Downloads folder.
[[nodiscard]] std::optional<QString> destination(const QString &suggestedName);

// Takes the download to its destination, or cancels it when there is none.
void start(QWebEngineDownloadRequest *request);

} // namespace WebDownloads

} // namespace caddora::web
