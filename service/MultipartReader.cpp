/*
 * Copies one named part of a multipart/form-data body into a file while reading the body in 1 MiB
 * pieces. Stream holds the unread bytes; passUntil moves everything before a marker to an optional
 * sink and drops the marker. extract skips the preamble, then for each part checks what follows
 * the delimiter, reads the header block, and writes or discards the content up to the next CRLF
 * and delimiter. Every failure removes the destination file.
 */
#include "MultipartReader.h"

#include <QFile>
#include <QHash>
#include <QIODevice>

namespace caddora::service::MultipartReader {

namespace {

constexpr qint64 readChunk = 1024 * 1024;
// Caps how far the preamble and a part's header block may run before the body counts as malformed,
// so neither grows without bound.
constexpr qsizetype headerLimit = 16 * 1024;

class Stream
{
public:
    explicit Stream(QIODevice &device)
        : m_device(device)
    {}

    // Reads more input; false at its end.
    bool fill()
    {
        const QByteArray more = m_device.read(readChunk);
        if (more.isEmpty())
            return false;
        buffer.append(more);
        return true;
    }
    bool ensure(qsizetype size)
    {
        while (buffer.size() < size) {
            if (!fill())
                return false;
        }
        return true;
    }
    // Everything before `marker` goes to `sink` (when given); the marker itself is consumed.
    bool passUntil(const QByteArray &marker, QIODevice *sink, qsizetype limit = -1)
    {
        for (;;) {
            const qsizetype at = buffer.indexOf(marker);
            // Without a match the last marker.size()-1 bytes stay behind, as they may begin a
            // marker split across reads: a 10-byte buffer and the 5-byte "--abc" pass 6 bytes and
            // keep 4.
            const qsizetype safe = at >= 0 ? at : buffer.size() - (marker.size() - 1);
            if (safe > 0) {
                if (sink && sink->write(buffer.constData(), safe) != safe)
                    return false;
                m_passed += safe;
                buffer.remove(0, safe);
            }
            if (at >= 0) {
                buffer.remove(0, marker.size());
                return true;
            }
            // m_passed adds up over all calls on this Stream; only the preamble call, which comes
            // first, passes a limit.
            if ((limit >= 0 && m_passed > limit) || !fill())
                return false;
        }
    }

    QByteArray buffer;

private:
    QIODevice &m_device;
    qint64 m_passed = 0;
};

QHash<QByteArray, QByteArray> dispositionParameters(const QByteArray &value)
{
    QHash<QByteArray, QByteArray> parameters;
    qsizetype i = value.indexOf(';');
    // Parameters follow the first ';' and names are trimmed and lowercased. A quoted value ends at
    // the next '"', or at the end when unclosed; an unquoted one ends at the next ';'. A repeated
    // name keeps its last value. For `form-data; name="file"; filename="a.wav"` this gives name
    // "file" and filename "a.wav".
    while (i >= 0 && i < value.size()) {
        ++i;
        const qsizetype equals = value.indexOf('=', i);
        if (equals < 0)
            break;
        const QByteArray name = value.mid(i, equals - i).trimmed().toLower();
        qsizetype end;
        QByteArray parameter;
        if (equals + 1 < value.size() && value.at(equals + 1) == '"') {
            const qsizetype close = value.indexOf('"', equals + 2);
            end = close < 0 ? value.size() : close + 1;
            parameter = value.mid(equals + 2, (close < 0 ? value.size() : close) - equals - 2);
        } else {
            end = value.indexOf(';', equals);
            if (end < 0)
                end = value.size();
            parameter = value.mid(equals + 1, end - equals - 1).trimmed();
        }
        parameters.insert(name, parameter);
        i = value.indexOf(';', end);
    }
    return parameters;
}

QHash<QByteArray, QByteArray> partHeaders(const QByteArray &block)
{
    QHash<QByteArray, QByteArray> headers;
    // Splitting on '\n' and trimming drops the '\r' of each CRLF line; lines with no colon, or one
    // at the start, are skipped.
    for (const QByteArray &line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    return headers;
}

} // namespace

QByteArray boundary(const QByteArray &contentType)
{
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return {};
    QByteArray value = dispositionParameters(contentType).value("boundary");
    // Values longer than 70 bytes, the multipart limit, give an empty boundary, which extract
    // treats as missing.
    return value.size() <= 70 ? value : QByteArray();
}

bool extract(QIODevice &body, const QByteArray &boundary, const QByteArray &partName,
             const QString &destinationPath, Part *part, QString *error)
{
    const auto failWith = [&](const QString &message) {
        *error = message;
        QFile::remove(destinationPath);
        return false;
    };
    if (boundary.isEmpty())
        return failWith(QStringLiteral("missing multipart boundary"));
    const QByteArray delimiter = "--" + boundary;
    // Part content ends with CRLF before the next delimiter, so matching on both keeps that CRLF
    // out of the file.
    const QByteArray partEnd = "\r\n" + delimiter;
    Stream stream(body);
    // The preamble before the first delimiter carries nothing.
    if (!stream.passUntil(delimiter, nullptr, headerLimit))
        return failWith(QStringLiteral("malformed multipart body"));

    bool found = false;
    for (;;) {
        // After a delimiter, "--" marks the closing one and ends the loop, CRLF starts another
        // part, and anything else is malformed.
        if (!stream.ensure(2))
            return failWith(QStringLiteral("malformed multipart body"));
        if (stream.buffer.startsWith("--"))
            break;
        if (!stream.buffer.startsWith("\r\n"))
            return failWith(QStringLiteral("malformed multipart body"));
        stream.buffer.remove(0, 2);

        const qsizetype headerEnd = [&] {
            for (;;) {
                const qsizetype at = stream.buffer.indexOf("\r\n\r\n");
                // The search stops at the blank line, when the buffer passes headerLimit, or at
                // end of input; the last two give -1 when no blank line was found.
                if (at >= 0 || stream.buffer.size() > headerLimit || !stream.fill())
                    return at;
            }
        }();
        if (headerEnd < 0)
            return failWith(QStringLiteral("malformed multipart part"));
        const QByteArray headerBlock = stream.buffer.left(headerEnd);
        stream.buffer.remove(0, headerEnd + 4);
        const auto headers = partHeaders(headerBlock);
        const auto parameters = dispositionParameters(headers.value("content-disposition"));

        QFile destination(destinationPath);
        // Only the first matching part is written; later parts, with that name or any other, are
        // read to their end without a sink, so a malformed tail still fails.
        const bool wanted = !found && parameters.value("name") == partName;
        if (wanted && !destination.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failWith(QStringLiteral("cannot store the upload"));
        // Right after the truncating open this is 0, so size is the number of bytes written.
        const qint64 before = destination.pos();
        if (!stream.passUntil(partEnd, wanted ? &destination : nullptr))
            return failWith(QStringLiteral("malformed multipart body"));
        if (wanted) {
            part->fileName = QString::fromUtf8(parameters.value("filename"));
            part->size = destination.pos() - before;
            // found turns true only if the flush succeeds, so a failed write ends the call with an
            // error.
            found = destination.flush();
            destination.close();
            if (!found)
                return failWith(QStringLiteral("cannot store the upload"));
        }
    }
    // The destination is removed here too, even when it was never created.
    if (!found)
        return failWith(QStringLiteral("no part named \"%1\"").arg(QString::fromLatin1(partName)));
    return true;
}

} // namespace caddora::service::MultipartReader
