#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace caddora::service {

// Reads the error output of ffmpeg's measuring run (ebur128 with sample and true peak, then
// astats for the whole file) line by line and keeps only the figures, so long files cost no
// memory.
class MeasurementLog
{
public:
    struct Figures
    {
        std::optional<double> integratedLufs;
        std::optional<double> thresholdLufs;
        std::optional<double> lraLu;
        std::optional<double> lraLowLufs;
        std::optional<double> lraHighLufs;
        std::optional<double> samplePeakDbfs;
        std::optional<double> truePeakDbfs;
        std::optional<double> maxMomentaryLufs;
        std::optional<double> maxShortTermLufs;
        std::optional<double> astatsPeakDbfs;
        std::optional<double> rmsDbfs;
        std::optional<double> noiseFloorDbfs;
        std::optional<double> flatFactor;
        std::optional<qint64> peakCount;
        std::optional<qint64> sampleCount;
    };

    // Feeds raw output; complete lines are read at once, a partial line waits for the rest.
    void append(const QByteArray &output);
    void finish();

    [[nodiscard]] const Figures &figures() const { return m_figures; }
    // The first line of ffmpeg's banner names its version ("ffmpeg version 5.1 …").
    [[nodiscard]] QString version() const { return m_version; }
    // The last line that is not a measurement, for an error summary.
    [[nodiscard]] QString lastMessage() const { return m_lastMessage; }

private:
    void readLine(const QByteArray &line);
    void readFrameLine(const QByteArray &line);
    void readSummaryLine(const QByteArray &label, const QByteArray &value);
    void readAstatsLine(const QByteArray &label, const QByteArray &value);

    QByteArray m_partial;
    Figures m_figures;
    QString m_version;
    QString m_lastMessage;
    QByteArray m_section; // the summary block being read ("Integrated loudness", "True peak" …)
    bool m_inSummary = false;
    bool m_inAstatsOverall = false;
};

} // namespace caddora::service
