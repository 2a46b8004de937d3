// ffmpeg's output arrives in pieces cut anywhere: decoding it piece by piece gives the same
// text as decoding it whole, whatever the bytes and wherever the cuts fall.

#include "FuzzSupport.h"

#include "Utf8StreamDecoder.h"

using caddora::convert::Utf8StreamDecoder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    // The first bytes pick the cuts: piece sizes from 1 to 8, repeated.
    QList<int> pieces;
    for (uint8_t cuts = input.takeByte() % 8 + 1; cuts > 0; --cuts)
        pieces.append(1 + input.takeByte() % 8);
    const QByteArray bytes = input.takeRest();

    Utf8StreamDecoder decoder;
    QString streamed;
    qsizetype at = 0;
    for (qsizetype i = 0; at < bytes.size(); ++i) {
        const qsizetype piece = pieces[i % pieces.size()];
        streamed += decoder.decode(bytes.mid(at, piece));
        at += piece;
    }
    streamed += decoder.finish();
    FUZZ_CHECK(streamed == QString::fromUtf8(bytes));
    FUZZ_CHECK(decoder.finish().isEmpty());
    return 0;
}
