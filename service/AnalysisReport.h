#pragma once

#include "MeasurementLog.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace caddora::service {

// Shapes what ffprobe and the measuring run found into the analysis answer of a job, and writes
// the plain-text report that goes with it.
namespace AnalysisReport {

struct Sources
{
    QString fileName;  // as the client named the upload
    QJsonObject probe; // ffprobe's JSON (format, streams, chapters, program_version)
    MeasurementLog::Figures figures;
    QString ffmpegVersion;
    QDateTime generatedAt;
};

[[nodiscard]] QJsonObject analysis(const Sources &sources);
[[nodiscard]] QString text(const QJsonObject &analysis);
// "HH:MM:SS.mmm"
[[nodiscard]] QString hms(double seconds);

} // namespace AnalysisReport

} // namespace caddora::service
