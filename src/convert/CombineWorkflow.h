#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace caddora::convert {

class ConversionJob;
struct FFmpegResult;

// The reverse of the split: from one dropped mono stem, finds the largest complete family of
// stems beside it, merges them in channel order into one 24-bit file with one ffmpeg run and
// moves it to its final name. The stems themselves are only read.
class CombineWorkflow
{
public:
    struct Family
    {
        QStringList names; // channel names, in channel order
        QString prefix;    // the lower-case name the stems share before ".<name>.wav"
        QStringList stems; // the stems' paths in channel order, under their real names
    };

    static QCoro::Task<> run(ConversionJob &job);

    // The largest family complete beside the file, its stems matched without regard to case.
    [[nodiscard]] static std::optional<Family> findFamily(const QString &droppedFile);

private:
    CombineWorkflow(ConversionJob &job, Family family);

    [[nodiscard]] QStringList combineArguments(bool writeBext) const;
    QCoro::Task<> render();
    void recordOutcome(const FFmpegResult &result);

    ConversionJob &m_job;
    Family m_family;
    QString m_outputBase;
    QString m_temporaryBase;
    QString m_temporaryOutput;
};

} // namespace caddora::convert
