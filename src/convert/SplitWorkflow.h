#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace caddora::convert {

class ConversionJob;
class StopToken;
struct FFmpegResult;

// Writes every channel of an interleaved file's first audio stream as its own 24-bit mono WAV,
// named after the channel's role (Mix.L.wav, Mix.R.wav …), with one ffmpeg run into a hidden
// temporary folder beside the destination, then moves the stems to their final names. The
// temporary folder is gone on every way out.
class SplitWorkflow
{
public:
    static QCoro::Task<> run(ConversionJob &job);

    // The channel count of the file's first audio stream, the one a split takes apart.
    [[nodiscard]] static QCoro::Task<std::optional<qint64>>
    probeFirstStreamChannels(QString ffmpeg, QString input, QPointer<StopToken> stop = {});

private:
    explicit SplitWorkflow(ConversionJob &job);

    [[nodiscard]] QString temporaryStem(const QString &name) const;
    [[nodiscard]] QStringList splitArguments(bool writeBext) const;
    QCoro::Task<> render();
    void recordOutcome(const FFmpegResult &result);

    ConversionJob &m_job;
    QString m_base;
    QString m_temporaryFolder;
    QStringList m_names;
};

} // namespace caddora::convert
