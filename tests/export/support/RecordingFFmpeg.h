#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace caddora::test {

// A stand-in for ffmpeg that writes down the arguments of every run and then runs the system's
// ffmpeg with them, so a test can check the command lines and the media they make.
class RecordingFFmpeg
{
public:
    RecordingFFmpeg();

    // The program to hand to the code under test.
    [[nodiscard]] QString path() const;
    // Every run so far, in order, each as its argument list (without the program).
    [[nodiscard]] QList<QStringList> runs() const;
    // The arguments of the runs that write a file whose path ends with the text.
    [[nodiscard]] QList<QStringList> runsWriting(const QString &ending) const;
    // Forgets the runs and works as ffmpeg again.
    void clear();
    // From now on ffmpeg reads its inputs at their own pace, so a run lasts as long as its media.
    void setRealTime(bool realTime);
    // From now on a run whose last argument ends with the text does not run ffmpeg: it writes
    // `bytes` there (no file when none), prints `errorOutput` and ends well, as ffmpeg does when
    // the disk fills under it.
    void breakRunsWriting(const QString &ending, const std::optional<QByteArray> &bytes,
                          const QByteArray &errorOutput);

private:
    QTemporaryDir m_dir;
};

} // namespace caddora::test
