// The stand-in service's HTTP/1.1 request reader, fed the input as a client would send it, in
// pieces of sizes the input picks: every request it hands on is well-formed, and nothing it
// reads may crash it or leak.

#include "FuzzSupport.h"

#include "HttpConnection.h"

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

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 size = std::min<qint64>(maxSize, m_incoming.size());
        std::memcpy(data, m_incoming.constData(), size_t(size));
        m_incoming.remove(0, size);
        return size;
    }
    qint64 writeData(const char *, qint64 size) override { return size; }

private:
    QByteArray m_incoming;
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

QTemporaryDir *spoolFolder;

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
    const uint8_t pieceByte = input.takeByte();
    const qsizetype piece = pieceByte == 0 ? qsizetype(size) : pieceByte;
    const QByteArray bytes = input.takeRest();

    auto *socket = new FeedSocket;
    // Small spool threshold, so that some bodies take the file path.
    const HttpConnection::Limits limits{256, spoolFolder->path()};
    QPointer<HttpConnection> connection = new HttpConnection(
        socket, limits, [](HttpRequest request, HttpResponderPtr responder) {
            checkRequest(request);
            responder->respond(200, QByteArray::number(request.bodySize), "text/plain");
        });
    for (qsizetype at = 0; at < bytes.size() && connection && !socket->isClosed(); at += piece) {
        socket->feed(bytes.mid(at, piece));
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    if (connection)
        Q_EMIT socket->disconnected();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FUZZ_CHECK(!connection);
    return 0;
}
