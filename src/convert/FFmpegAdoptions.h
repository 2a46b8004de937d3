#pragma once

#include <QObject>
#include <QString>

namespace caddora::convert {

// Announces each binary that FFmpegLocator::adoptBinary put into the tools folder, so that every
// view showing which ffmpeg runs looks again, whichever window installed it. Main thread.
class FFmpegAdoptions : public QObject
{
    Q_OBJECT
public:
    static FFmpegAdoptions &shared();

Q_SIGNALS:
    void adopted(const QString &binary);

private:
    FFmpegAdoptions() = default;
};

} // namespace caddora::convert
