#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::exporting {

// One ranked master-audio candidate for a marker, with the reasons shown to the user.
struct AudioSuggestion
{
    QString url;
    qint64 confidencePct = 0; // 0…95
    QStringList reasons;
    std::optional<qint64> durationMs;
    std::optional<double> bwfStartSeconds;

    bool operator==(const AudioSuggestion &) const = default;
};

} // namespace caddora::exporting
