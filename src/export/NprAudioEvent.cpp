/*
 * Builds one audio event from its JSON record, reading five required fields and two optional ones.
 */
#include "NprAudioEvent.h"

#include "NprRecordReader.h"

namespace caddora::exporting {

NprAudioEvent NprAudioEvent::decode(const NprRecordReader &json)
{
    NprAudioEvent event;
    event.trackName = json.requiredText(QStringLiteral("track_name"));
    event.eventName = json.requiredText(QStringLiteral("event_name"));
    event.file = json.requiredText(QStringLiteral("file"));
    event.startMs = json.requiredInteger(QStringLiteral("start_ms"));
    event.endMs = json.requiredInteger(QStringLiteral("end_ms"));
    // The in and out points may be missing; they stay empty rather than zero.
    event.inMs = json.integer(QStringLiteral("in_ms"));
    event.outMs = json.integer(QStringLiteral("out_ms"));
    return event;
}

} // namespace caddora::exporting
