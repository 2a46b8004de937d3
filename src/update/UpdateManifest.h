#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

namespace caddora::update {

// The update description a channel publishes. Wire keys are snake case ("min_macos"); keys
// without an underscore ("minMacos") are taken as they are, unknown keys are ignored.
struct UpdateManifest
{
    QString version;
    qint64 build = 0;
    QString dmg;    // the https address of the update archive (the key keeps its wire name)
    QString sha256; // 64 hexadecimal digits of the archive's SHA-256
    std::optional<QString> notes;
    // Read and kept, but no check uses it on this system.
    std::optional<QString> minMacos;

    // Throws core::APIError::decoding for a body that is not such an object, a missing
    // required key or a value of the wrong type.
    [[nodiscard]] static UpdateManifest decode(const QByteArray &body);

    friend bool operator==(const UpdateManifest &, const UpdateManifest &) = default;
};

} // namespace caddora::update

Q_DECLARE_METATYPE(caddora::update::UpdateManifest)
