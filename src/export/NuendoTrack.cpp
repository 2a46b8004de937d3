/*
 * Builds a track from a project record's required "name" and "count" fields.
 */
#include "NuendoTrack.h"

#include "NprRecordReader.h"

namespace caddora::exporting {

NuendoTrack NuendoTrack::decode(const NprRecordReader &json)
{
    return NuendoTrack{json.requiredText(QStringLiteral("name")),
                       json.requiredInteger(QStringLiteral("count"))};
}

} // namespace caddora::exporting
