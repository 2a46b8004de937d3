/*
 * Decodes a job-status body: JsonValue parses the bytes, and a RecordReader over the root reads
 * each field by key into the optional members.
 */
#include "JobInfo.h"

#include "JsonValue.h"
#include "RecordReader.h"

namespace caddora::core {

JobInfo JobInfo::decode(QByteArrayView body)
{
    const JsonValue json = JsonValue::parse(body);
    const RecordReader r(json, QString());
    return {
        .status = r.text(QStringLiteral("status")),
        .errorSummary = r.text(QStringLiteral("errorSummary")),
        .analysis = r.record<AnalysisPayload>(QStringLiteral("analysis")),
        .outputReport = r.text(QStringLiteral("outputReport")),
    };
}

} // namespace caddora::core
