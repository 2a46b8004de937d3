#pragma once

#include "AnalysisPayload.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace caddora::core {

// One analysis job's state as answered by the job-status endpoint. Every field is optional;
// the status is compared upper-cased ("COMPLETED", "FAILED" and "CANCELLED" are terminal).
struct JobInfo
{
    std::optional<QString> status;
    std::optional<QString> errorSummary;
    // The report, present once the analysis has finished.
    std::optional<AnalysisPayload> analysis;
    // Name of the service's text report; not used by the application.
    std::optional<QString> outputReport;

    bool operator==(const JobInfo &) const = default;

    // Decodes the body of a job-status answer. Throws APIError::decoding with what did not fit.
    [[nodiscard]] static JobInfo decode(QByteArrayView body);
};

} // namespace caddora::core
