#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace caddora::convert {

class ConversionJob;
struct FFmpegResult;

// Folds the six mono stems of a 5.1 mix, delivered as a ZIP archive, down to one stereo file:
// unpacks the archive beside the destination, finds the stems by name, runs one ffmpeg with
// fixed gains and a limiter and moves the result to its final name. The temporary entries are
// gone on every way out.
class DownmixWorkflow
{
public:
    static QCoro::Task<> run(ConversionJob &job);

    // The stems L, R, C, LFE, Ls, Rs found anywhere below folder, or none when one is missing.
    [[nodiscard]] static std::optional<QStringList> findStems(const QString &folder);
    [[nodiscard]] static QStringList downmixArguments(const QStringList &stems,
                                                      const QString &codec,
                                                      const QString &outputPath, bool writeBext);

private:
    explicit DownmixWorkflow(ConversionJob &job);

    // The stems, or none when the item ended here (failed or stopped).
    QCoro::Task<std::optional<QStringList>> unpack();
    QCoro::Task<> foldDown(QStringList stems);
    void recordOutcome(const FFmpegResult &result);

    ConversionJob &m_job;
    QString m_temporaryBase;
    QString m_extractFolder;
    QString m_temporaryOutput;
};

} // namespace caddora::convert
