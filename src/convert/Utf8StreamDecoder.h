#pragma once

#include <QByteArray>
#include <QString>

namespace caddora::convert {

// Decodes UTF-8 that arrives in chunks: a character split between two chunks is decoded whole
// once its last byte has come, and invalid bytes become U+FFFD.
class Utf8StreamDecoder
{
public:
    [[nodiscard]] QString decode(const QByteArray &chunk);
    // The text of bytes still held back; a sequence the stream never completed gives U+FFFD.
    [[nodiscard]] QString finish();

private:
    QByteArray m_pending;
};

} // namespace caddora::convert
