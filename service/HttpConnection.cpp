/*
 * Reads HTTP/1.1 and HTTP/1.0 requests from one socket with a state machine. process appends what
 * has arrived to m_buffer and calls step until a parser needs more input, the request is complete
 * or the connection closes. The head is parsed into m_request, then the body is read by
 * Content-Length or as chunks, kept in memory or spooled to a temporary file past a threshold. A
 * complete request goes to the handler with an HttpResponder tagged by a sequence number, and the
 * connection stays in Waiting, reading nothing, until sendResponse, sendTruncated or abortFor
 * arrives with that number. After a keep-alive response it returns to Head; parse errors answer
 * with a JSON body and close.
 */
#include "HttpConnection.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>

namespace caddora::service {

namespace {

// Upper bound in bytes for a request head and for each trailer line, not counting the ending.
constexpr qsizetype headLimit = 64 * 1024;
// Upper bound for a chunk-size line, extensions included.
constexpr qsizetype chunkLineLimit = 1024;

// The length of the text at the buffer's start that `ending` closes (a line's "\r\n", a head's
// "\r\n\r\n"), `end` being where the ending was found or -1. Text still open counts without the
// start of the ending that has arrived, so a limit holds the same whether it came whole or in
// pieces.
qsizetype lengthBefore(const QByteArray &buffer, qsizetype end, QByteArrayView ending)
{
    if (end >= 0)
        return end;
    // Example: with ending "\r\n\r\n" and a buffer of 100 head bytes plus "\r\n\r", the 3-byte
    // partial match is left out, so the length counts as 100, the same as once the fourth byte
    // arrives.
    for (qsizetype partial = ending.size() - 1; partial > 0; --partial) {
        if (buffer.endsWith(ending.first(partial)))
            return buffer.size() - partial;
    }
    return buffer.size();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        // Any other code still gets a reason phrase, so the status line keeps its three parts.
        return "Status";
    }
}

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The NUL check is needed because strchr also matches the string's terminator.
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool hasConnectionToken(const QByteArray &headerValue, const QByteArray &token)
{
    const auto parts = headerValue.split(',');
    return std::any_of(parts.begin(), parts.end(), [&](const QByteArray &part) {
        // Each comma-separated member is trimmed and compared without case, so "keep-alive, Close"
        // contains close.
        return part.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

// Digits only, as a Content-Length must be; -1 when it is not one.
qint64 parseLength(const QByteArray &text)
{
    // Eighteen digits keep value * 10 within qint64. A sign, a space or an empty value all give
    // -1.
    if (text.isEmpty() || text.size() > 18)
        return -1;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Limits limits, Handler handler, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(std::move(limits))
    , m_handler(std::move(handler))
{
    // The connection takes ownership of the socket, so deleting the connection deletes the socket
    // too.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    // Closed makes the process loop stop and makes sendResponse ignore late answers until the
    // deferred deletion runs.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_state = State::Closed;
        deleteLater();
    });
    // Handles bytes that arrived before readyRead was connected.
    process();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::process()
{
    // While a handler is answering (Waiting), further bytes stay unread in the socket and are
    // parsed after the response.
    while (m_state != State::Waiting && m_state != State::Closed) {
        if (m_socket->bytesAvailable() > 0)
            m_buffer.append(m_socket->readAll());
        if (!step())
            return;
    }
}

// One parsing step; false when more input is needed or the request is complete.
bool HttpConnection::step()
{
    switch (m_state) {
    case State::Head:
        return parseHead();
    case State::Body:
    case State::ChunkData:
        return readBody();
    case State::ChunkSize:
        return parseChunkSize();
    case State::ChunkDataEnd:
        return parseChunkDataEnd();
    case State::Trailers:
        return parseTrailers();
    case State::Waiting:
    case State::Closed:
        return false;
    }
    return false;
}

bool HttpConnection::parseHead()
{
    // Stray line breaks between requests are tolerated.
    while (m_buffer.startsWith("\r\n"))
        m_buffer.remove(0, 2);
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    // Checked even while the head is incomplete, so the buffer stops at the limit instead of
    // growing until a terminator arrives.
    if (lengthBefore(m_buffer, end, "\r\n\r\n") > headLimit) {
        reject(400, "request head too large");
        return false;
    }
    if (end < 0)
        return false;
    // Splitting on LF and then trimming a trailing CR also accepts bare-LF lines inside the head;
    // the head itself must still end with CRLFCRLF.
    QList<QByteArray> lines = m_buffer.left(end).split('\n');
    m_buffer.remove(0, end + 4);
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }

    // split always returns at least one element, so first() has a line to read.
    if (!readRequestLine(lines.first()) || !readHeaders(lines))
        return false;
    return startBody();
}

bool HttpConnection::readRequestLine(const QByteArray &line)
{
    const QList<QByteArray> parts = line.split(' ');
    // The target must be in origin form; absolute URIs and "*" are refused.
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
        reject(400, "malformed request line");
        return false;
    }
    // m_request is reused across keep-alive requests, so it is cleared before it is filled.
    m_request = {};
    m_request.method = parts[0];
    m_request.target = parts[1];
    m_request.version = parts[2];
    const qsizetype question = m_request.target.indexOf('?');
    m_request.path = question < 0 ? m_request.target : m_request.target.left(question);
    m_request.query = question < 0 ? QByteArray() : m_request.target.mid(question + 1);
    return true;
}

bool HttpConnection::readHeaders(const QList<QByteArray> &lines)
{
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or starting with one, gives an empty name, which isToken
        // refuses. Whitespace before the colon fails isToken too.
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        if (!isToken(name)) {
            reject(400, "malformed header");
            return false;
        }
        m_request.headers.append({name, line.mid(colon + 1).trimmed()});
    }
    const QByteArray connection = m_request.header("Connection");
    // HTTP/1.1 stays open unless Connection lists close; HTTP/1.0 closes unless it lists
    // keep-alive.
    m_keepAlive = m_request.version == "HTTP/1.1" ? !hasConnectionToken(connection, "close")
                                                  : hasConnectionToken(connection, "keep-alive");
    return true;
}

// Chooses how the body is framed; false when there is none (the request is complete) or the
// framing is bad.
bool HttpConnection::startBody()
{
    const QByteArray transferEncoding = m_request.header("Transfer-Encoding");
    // Any Transfer-Encoding at all selects chunked framing. Only exactly "chunked" is then
    // accepted below, so a value such as "gzip, chunked" is refused.
    const bool chunked = !transferEncoding.isEmpty();
    qint64 length = 0;
    for (const auto &[name, value] : m_request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const qint64 parsed = parseLength(value);
        // Refused when the value is not plain digits, when Transfer-Encoding is also present, or
        // when a repeat differs from a nonzero earlier value. A repeat with the same value passes.
        if (parsed < 0 || chunked || (length != 0 && parsed != length)) {
            reject(400, "bad Content-Length");
            return false;
        }
        length = parsed;
    }
    if (chunked && transferEncoding.compare("chunked", Qt::CaseInsensitive) != 0) {
        reject(400, "unsupported Transfer-Encoding");
        return false;
    }
    // No body, so the request is complete now. completeRequest leaves the state at Waiting, and
    // returning false ends the process loop.
    if (!chunked && length == 0) {
        completeRequest();
        return false;
    }
    if (m_request.version == "HTTP/1.1" &&
        m_request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
        m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
    // For chunked framing, m_remaining is set again for each chunk in parseChunkSize.
    m_remaining = length;
    m_state = chunked ? State::ChunkSize : State::Body;
    return true;
}

bool HttpConnection::readBody()
{
    // Serves both plain bodies and chunk data. At most m_remaining bytes are taken, so bytes of
    // the chunk framing or of a pipelined request stay buffered.
    const qint64 take = std::min<qint64>(m_remaining, m_buffer.size());
    if (take == 0)
        return false;
    if (!appendBody(m_buffer.constData(), take))
        return false;
    if (take == m_buffer.size())
        m_buffer.clear();
    else
        m_buffer.remove(0, take);
    m_remaining -= take;
    if (m_remaining > 0)
        return false;
    // A chunk's data must be followed by CRLF. Returning true lets the loop check it without
    // waiting for new input.
    if (m_state == State::ChunkData) {
        m_state = State::ChunkDataEnd;
        return true;
    }
    completeRequest();
    return false;
}

bool HttpConnection::parseChunkSize()
{
    const qsizetype end = m_buffer.indexOf("\r\n");
    if (lengthBefore(m_buffer, end, "\r\n") > chunkLineLimit) {
        reject(400, "bad chunk size");
        return false;
    }
    if (end < 0)
        return false;
    QByteArray sizeText = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    const qsizetype extension = sizeText.indexOf(';');
    if (extension >= 0)
        sizeText.truncate(extension);
    sizeText = sizeText.trimmed();
    bool ok = false;
    // At most 15 hex digits (60 bits) are parsed, so the value fits in qint64. Example: "1A" gives
    // 26. A sign or a 0x prefix that toLongLong might take is refused by the checks below.
    const qint64 size = sizeText.size() <= 15 ? sizeText.toLongLong(&ok, 16) : -1;
    if (!ok || size < 0 || sizeText.startsWith('-') || sizeText.startsWith('+') ||
        sizeText.startsWith("0x") || sizeText.startsWith("0X")) {
        reject(400, "bad chunk size");
        return false;
    }
    // A zero-size chunk ends the data; the trailer section follows.
    if (size == 0) {
        m_state = State::Trailers;
    } else {
        m_remaining = size;
        m_state = State::ChunkData;
    }
    return true;
}

bool HttpConnection::parseChunkDataEnd()
{
    // Waits until both bytes are present, so a CR that arrives alone is not judged early.
    if (m_buffer.size() < 2)
        return false;
    if (!m_buffer.startsWith("\r\n")) {
        reject(400, "bad chunk end");
        return false;
    }
    m_buffer.remove(0, 2);
    m_state = State::ChunkSize;
    return true;
}

bool HttpConnection::parseTrailers()
{
    const qsizetype end = m_buffer.indexOf("\r\n");
    if (lengthBefore(m_buffer, end, "\r\n") > headLimit) {
        reject(400, "trailer too large");
        return false;
    }
    if (end < 0)
        return false;
    m_buffer.remove(0, end + 2);
    // An empty line ends the trailers and the request. Otherwise one trailer line has been dropped
    // and the loop continues with the next.
    if (end == 0) {
        completeRequest();
        return false;
    }
    return true; // trailer fields carry nothing we use
}

bool HttpConnection::appendBody(const char *data, qint64 size)
{
    auto &request = m_request;
    // Once the in-memory body would pass spoolThreshold, the bytes held so far move to a temporary
    // file, and every later body byte goes there. Example: threshold 1 MiB, 900 KiB held, 200 KiB
    // arriving triggers the switch.
    if (!request.spooledBody && request.body.size() + size > m_limits.spoolThreshold) {
        const QString dir =
            m_limits.spoolDirectory.isEmpty() ? QDir::tempPath() : m_limits.spoolDirectory;
        // Held by shared_ptr because QTemporaryFile removes its file when destroyed; the file
        // lives as long as some copy of the request holds it.
        auto file = std::make_shared<QTemporaryFile>(dir + QStringLiteral("/caddora-spool-XXXXXX"));
        if (!file->open() || file->write(request.body) != request.body.size()) {
            reject(500, "could not store the request body");
            return false;
        }
        request.spooledBody = std::move(file);
        request.body = QByteArray();
    }
    if (request.spooledBody) {
        if (request.spooledBody->write(data, size) != size) {
            reject(500, "could not store the request body");
            return false;
        }
    } else {
        request.body.append(data, size);
    }
    // bodySize counts every body byte, whether it is held in memory or spooled.
    request.bodySize += size;
    return true;
}

void HttpConnection::completeRequest()
{
    // Flushed so a handler that reads the file sees every byte.
    if (m_request.spooledBody && !m_request.spooledBody->flush()) {
        reject(500, "could not store the request body");
        return;
    }
    m_state = State::Waiting;
    // Each request gets a new number. sendResponse, sendTruncated and abortFor ignore responders
    // carrying an older one.
    ++m_sequence;
    auto responder = std::make_shared<HttpResponder>(this, m_sequence);
    // exchange leaves m_request empty for the next request.
    HttpRequest request = std::exchange(m_request, {});
    m_handler(std::move(request), std::move(responder));
}

void HttpConnection::sendResponse(quint64 sequence, int status, const QByteArray &body,
                                  const QByteArray &contentType,
                                  const HttpResponder::HeaderList &headers)
{
    if (sequence != m_sequence || m_state != State::Waiting)
        return;
    // A copy, so the handler's own Connection: close header ends only this response's keep-alive;
    // the next request's head sets m_keepAlive again.
    bool keepAlive = m_keepAlive;
    m_socket->write(responseHead(status, body.size(), contentType, headers, keepAlive));
    m_socket->write(body);
    if (!keepAlive) {
        close();
        return;
    }
    // The state goes back to Head before process runs again, so a pipelined request can be read.
    m_state = State::Head;
    // The next request may already be buffered; read it once this call has unwound.
    QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

void HttpConnection::sendTruncated(quint64 sequence, int status, const QByteArray &part,
                                   qint64 declaredLength, const QByteArray &contentType,
                                   const HttpResponder::HeaderList &headers)
{
    if (sequence != m_sequence || m_state != State::Waiting)
        return;
    // A truncated body never reaches its declared Content-Length, so the connection is always
    // closed after it.
    bool keepAlive = false;
    m_socket->write(responseHead(status, declaredLength, contentType, headers, keepAlive));
    m_socket->write(part);
    close();
}

QByteArray HttpConnection::responseHead(int status, qint64 length, const QByteArray &contentType,
                                        const HttpResponder::HeaderList &headers,
                                        bool &keepAlive) const
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Content-Length is always written, even for an empty body, so keep-alive clients know where
    // the response ends.
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto &[name, value] : headers) {
        if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            keepAlive = keepAlive && !hasConnectionToken(value, "close");
            continue;
        }
        // Framing is ours alone: a second length or type would contradict it.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
            name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    // The final Connection header reflects both the request and any Connection header from the
    // handler.
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

void HttpConnection::abortFor(quint64 sequence)
{
    if (sequence != m_sequence || m_state != State::Waiting)
        return;
    // The connection is dropped without a response. Closed keeps any later call from writing to
    // the socket.
    m_state = State::Closed;
    m_socket->abort();
    deleteLater();
}

void HttpConnection::reject(int status, const QByteArray &detail)
{
    // Waiting lets sendResponse accept the current sequence. With keep-alive off, the connection
    // closes after the error body. The detail is placed into the JSON text as it stands.
    m_state = State::Waiting;
    m_keepAlive = false;
    m_request = {};
    m_buffer.clear();
    sendResponse(m_sequence, status, R"({"detail":")" + detail + "\"}", "application/json", {});
}

void HttpConnection::close()
{
    // Drops buffered input. disconnectFromHost sends pending writes first and then emits
    // disconnected, whose handler deletes the connection.
    m_state = State::Closed;
    m_buffer.clear();
    m_socket->disconnectFromHost();
}

} // namespace caddora::service
