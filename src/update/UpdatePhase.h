#pragma once

#include "UpdateManifest.h"

#include <QString>

namespace caddora::update {

// Where the updater stands. Only the payload of the phase's own kind is set; two phases are
// equal when their kinds and those payloads are.
struct UpdatePhase
{
    enum class Kind { idle, checking, upToDate, available, downloading, downloaded, installing, error };

    Kind kind = Kind::idle;
    UpdateManifest manifest; // available, downloaded
    double fraction = 0;     // downloading: 0 to 1
    QString path;            // downloaded: the verified archive
    QString message;         // error: the text shown to the user

    [[nodiscard]] static UpdatePhase idle() { return {}; }
    [[nodiscard]] static UpdatePhase checking() { return of(Kind::checking); }
    [[nodiscard]] static UpdatePhase upToDate() { return of(Kind::upToDate); }
    [[nodiscard]] static UpdatePhase available(UpdateManifest manifest)
    {
        UpdatePhase phase = of(Kind::available);
        phase.manifest = std::move(manifest);
        return phase;
    }
    [[nodiscard]] static UpdatePhase downloading(double fraction)
    {
        UpdatePhase phase = of(Kind::downloading);
        phase.fraction = fraction;
        return phase;
    }
    [[nodiscard]] static UpdatePhase downloaded(UpdateManifest manifest, QString path)
    {
        UpdatePhase phase = of(Kind::downloaded);
        phase.manifest = std::move(manifest);
        phase.path = std::move(path);
        return phase;
    }
    [[nodiscard]] static UpdatePhase installing() { return of(Kind::installing); }
    [[nodiscard]] static UpdatePhase error(QString message)
    {
        UpdatePhase phase = of(Kind::error);
        phase.message = std::move(message);
        return phase;
    }

    friend bool operator==(const UpdatePhase &, const UpdatePhase &) = default;

private:
    [[nodiscard]] static UpdatePhase of(Kind kind)
    {
        UpdatePhase phase;
        phase.kind = kind;
        return phase;
    }
};

} // namespace caddora::update

Q_DECLARE_METATYPE(caddora::update::UpdatePhase)
