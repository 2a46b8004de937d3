// The stand-in service's HTTP/1.1 request reader, fed the input as a client would send it: every
// request it hands on is well-formed, nothing it reads may crash it or leak, and it answers the
// same whether the bytes arrive at once or in pieces of the size the input picks.

#include "FuzzSupport.h"

#include "HttpConnection.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace caddora::service;

namespace {

// A connected client without a network: bytes are handed in by the target, answers collected.
class FeedSocket : public QTcpSocket
{
public:
    FeedSocket() { setOpenMode(QIODevice::ReadWrite | QIODevice::Unbuffered); }

    void feed(const QByteArray &bytes)
    {
        m_incoming += bytes;
        Q_EMIT readyRead();
    }
    [[nodiscard]] qint64 bytesAvailable() const override { return m_incoming.size(); }
    void disconnectFromHost() override { m_closed = true; }
    [[nodiscard]] bool isClosed() const { return m_closed; }
    [[nodiscard]] const QByteArray &written() const { return m_written; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = std::min<qint64>(maxSize, m_incoming.size());
        std::memcpy(data, m_incoming.constData(), size_t(size));
        m_incoming.remove(0, size);
        return size;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        m_written.append(data, size);
        return size;
    }

private:
    QByteArray m_incoming;
    QByteArray m_written;
    bool m_closed = false;
};

bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](char c) {
        return c <= ' ' || c == 127 || c == ':' || c == '/' || c == '"';
    });
}

void checkRequest(const HttpRequest &request)
{
    FUZZ_CHECK(isToken(request.method));
    FUZZ_CHECK(request.target.startsWith('/') && request.path.startsWith('/'));
    FUZZ_CHECK(request.version == "HTTP/1.1" || request.version == "HTTP/1.0");
    for (const auto &[name, value] : request.headers)
        FUZZ_CHECK(isToken(name));
    if (request.spooledBody)
        FUZZ_CHECK(request.body.isEmpty() && request.spooledBody->size() == request.bodySize);
    else
        FUZZ_CHECK(request.body.size() == request.bodySize);
}

// What the handler answers: enough of the request to tell two readings apart.
QByteArray digest(const HttpRequest &request)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(request.method + ' ' + request.target + ' ' + request.version);
    for (const auto &[name, value] : request.headers)
        hash.addData(name + ':' + value + '\n');
    if (request.spooledBody) {
        request.spooledBody->seek(0);
        hash.addData(request.spooledBody->readAll());
    } else {
        hash.addData(request.body);
    }
    return hash.result().toHex();
}

// Runs the queued reads of the connection until it has nothing more to answer.
void settle(const FeedSocket &socket)
{
    qsizetype before = -1;
    while (before != socket.written().size()) {
        before = socket.written().size();
        QCoreApplication::sendPostedEvents();
    }
}

QTemporaryDir *spoolFolder;

// Everything the connection wrote back, with the bytes handed in `piece` at a time.
QByteArray transcript(const QByteArray &bytes, qsizetype piece)
{
    auto *socket = new FeedSocket;
    // Small spool threshold, so that some bodies take the file path.
    const HttpConnection::Limits limits{256, spoolFolder->path()};
    QPointer<HttpConnection> connection = new HttpConnection(
        socket, limits, [](HttpRequest request, HttpResponderPtr responder) {
            checkRequest(request);
            responder->respond(200, digest(request), "text/plain");
        });
    for (qsizetype at = 0; at < bytes.size() && connection && !socket->isClosed(); at += piece) {
        socket->feed(bytes.mid(at, piece));
        settle(*socket);
    }
    const QByteArray written = socket->written() + (socket->isClosed() ? "<closed>" : "");
    if (connection)
        Q_EMIT socket->disconnected();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_CHECK(!connection);
    return written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    caddora::fuzz::ensureApplication();
    spoolFolder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    const qsizetype piece = 1 + input.takeByte() % 128;
    const QByteArray bytes = input.takeRest();
    const QByteArray whole = transcript(bytes, std::max<qsizetype>(bytes.size(), 1));
    FUZZ_CHECK(transcript(bytes, piece) == whole);
    return 0;
}
