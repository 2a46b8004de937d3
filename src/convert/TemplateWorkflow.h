#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace caddora::convert {

class ConversionJob;
struct FFmpegResult;

// Converts one item with a script template: names the output, measures what the script needs
// (true peak, channel count, video streams), renders the template, runs ffmpeg into a hidden
// temporary file beside the destination, moves the result to its final name and reports the
// file as usage. Its temporary files are gone on every way out.
class TemplateWorkflow
{
public:
    static QCoro::Task<> run(ConversionJob &job);

private:
    explicit TemplateWorkflow(ConversionJob &job);

    // False when the item ended here (failed or stopped).
    QCoro::Task<bool> measureTruePeak();
    // None when the item ended here.
    QCoro::Task<std::optional<QStringList>> arguments();
    QCoro::Task<QStringList> limitChannels(QStringList arguments);
    QCoro::Task<QStringList> mapRealVideo(QStringList arguments);
    QCoro::Task<> render(QStringList arguments);
    void recordOutcome(const FFmpegResult &result);
    void publishOutput();

    ConversionJob &m_job;
    QString m_stem;
    QString m_finalPath;
    QString m_temporaryBase;
    std::optional<double> m_gain;
    std::optional<QString> m_codec;
};

} // namespace caddora::convert
