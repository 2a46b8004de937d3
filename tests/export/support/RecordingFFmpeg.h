#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    // The arguments of the runs whose last argument ends with the text.
    [[nodiscard]] QList<QStringList> runsWriting(const QString &ending) const;
    void clear();
    // From now on ffmpeg reads its inputs at their own pace, so a run lasts as long as its media.
    void setRealTime(bool realTime);

private:
    QTemporaryDir m_dir;
};

} // namespace caddora::test
