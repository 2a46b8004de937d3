#include "Utf8StreamDecoder.h"

namespace caddora::convert {

namespace {

// Length of the sequence a lead byte starts; 0 for a byte that starts none.
int sequenceLength(unsigned char byte)
{
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    if (byte >= 0xE0)
        return byte <= 0xEF ? 3 : 0;
    if (byte >= 0xC2)
        return 2;
    return 0;
}

// Where the complete part of bytes ends: before a sequence that its last bytes only begin.
qsizetype completeLength(const QByteArray &bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes.at(size - back));
        if ((byte & 0xC0) == 0x80)
            continue;
        const int needed = sequenceLength(byte);
        return needed > back ? size - back : size;
    }
    return size;
}

} // namespace

QString Utf8StreamDecoder::decode(const QByteArray &chunk)
{
    m_pending += chunk;
    const qsizetype complete = completeLength(m_pending);
    const QString text = QString::fromUtf8(m_pending.constData(), complete);
    m_pending.remove(0, complete);
    return text;
}

QString Utf8StreamDecoder::finish()
{
    const QString text = QString::fromUtf8(m_pending);
    m_pending.clear();
    return text;
}

} // namespace caddora::convert
