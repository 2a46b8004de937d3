/*
 * Picks the codec to write from the source's codec and the output extension.
 */
#include "OutputCodec.h"

namespace caddora::convert::OutputCodec {

QString forOutput(const std::optional<QString> &sourceCodec, const QString &outputExt)
{
    if (!sourceCodec)
        return QLatin1String(fallback);
    // ".WAV" counts too: pcm_f32le in a WAV is kept, flac becomes pcm_s24le.
    const bool wavOutput = outputExt.compare(QLatin1String(".wav"), Qt::CaseInsensitive) == 0;
    if (wavOutput && !sourceCodec->startsWith(QLatin1String("pcm_")))
        return QLatin1String(fallback);
    return *sourceCodec;
}

} // namespace caddora::convert::OutputCodec
