#pragma once

#include "NprAudioEvent.h"

#include <QList>
#include <QSet>
#include <QString>

namespace caddora::exporting::NuendoSuggest {

// A project audio event prepared once per search: how much its track looks like the master and
// the token sets of its name and of its file's name.
struct PrecomputedAudioEvent
{
    NprAudioEvent event;
    qint64 trackScore = 0;
    QList<QSet<QString>> nameSets;

    bool operator==(const PrecomputedAudioEvent &) const = default;
};

} // namespace caddora::exporting::NuendoSuggest
