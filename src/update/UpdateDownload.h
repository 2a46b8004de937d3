#pragma once

#include "UpdateManifest.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>

namespace caddora::update {

// The updater's HTTP traffic: the manifest fetch and the archive's streamed download, and the
// file digest that proves the archive.
namespace UpdateDownload {

// Names a PEM file of certificate authorities that the updater trusts besides the system's;
// set only for development against the local stand-in.
inline constexpr const char *developmentCAVariable = "CADDORA_DEV_CA_FILE";
inline constexpr qint64 maxManifestBytes = 1024 * 1024;
inline constexpr qint64 maxArchiveBytes = qint64(2) * 1024 * 1024 * 1024;
inline constexpr qint64 blockSize = 262144;

// A GET of the address under the network rules of every client: 60 seconds without progress
// ends it, no cache, and the development authorities when the variable names them.
[[nodiscard]] QNetworkRequest request(const QUrl &url);

// The manifest at the address. Throws CaddoraError 3 for an answer other than 200,
// core::NetworkError for a transport failure or an answer larger than maxManifestBytes, and
// core::APIError::decoding for a body that is not a manifest.
[[nodiscard]] QCoro::Task<UpdateManifest> fetchManifest(QUrl url);

// Streams the body into a new "caddora-update-<UUID>.tar.gz" in the temporary folder, whatever
// the status, and returns its path. Progress (0 to 1) is reported once per written block and at
// the end, only when the answer gave its length. Throws core::NetworkError for a transport
// failure or an answer larger than maxArchiveBytes, and core::FileError when the file cannot be
// written; a partial file stays. The file is in the temporaries record, so a later start sweeps
// it.
[[nodiscard]] QCoro::Task<QString> download(QUrl url, std::function<void(double)> progress);

// The file's SHA-256 as 64 lower-case hexadecimal digits, read in 1 MiB chunks. Throws
// core::FileError when the file cannot be read.
[[nodiscard]] QString sha256(const QString &path);

} // namespace UpdateDownload

} // namespace caddora::update
