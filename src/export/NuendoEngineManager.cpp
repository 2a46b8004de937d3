#include "ReplyPointer.h"
#include "NuendoEngineManager.h"

#include "APIClient.h"
#include "BuildConfig.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "Graphemes.h"
#include "NetworkError.h"
#include "NetworkPolicy.h"
#include "NuendoEngineError.h"
#include "NumberText.h"
#include "OffThread.h"
#include "UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <optional>

namespace caddora::exporting {

namespace {

constexpr int healthTimeoutMs = 20 * 1000;
constexpr int parseTimeoutMs = 300 * 1000;
// The health answer is a short text; a parse answer of a large project runs to a few MB.
constexpr qint64 healthReplyLimit = 64 * 1024;
constexpr qint64 parseReplyLimit = 64 * 1024 * 1024;

struct EngineReply
{
    qint64 status = 0;
    QByteArray body;
};

using ReplyPointer = core::ReplyPointer;

QString settingOr(const char *key, const char *fallback)
{
    return core::UserDefaults::standard()
        .string(QString::fromLatin1(key))
        .value_or(QString::fromUtf8(fallback));
}

// HTTP Basic authentication from the credential settings, read for every request so a changed
// setting counts at once. Never logged.
QByteArray basicAuth()
{
    const QString user = settingOr("engineUser", build::engineUser);
    const QString password = settingOr("enginePassword", build::enginePassword);
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

// Strict UTF-8: any invalid or incomplete sequence gives empty text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QNetworkRequest engineRequest(const QString &endpoint, int timeoutMs)
{
    QNetworkRequest request(
        core::APIClient::joinedURL(NuendoEngineManager::engineBaseURL(), endpoint));
    request.setTransferTimeout(timeoutMs);
    // The credential must never travel to another origin or over a downgraded scheme.
    core::NetworkPolicy::apply(request);
    request.setRawHeader("Authorization", basicAuth());
    return request;
}

// Sends one request and returns the status and body of its answer, whatever the status. A
// transport failure, a time-out, a refused redirect or an answer above the limit throws
// NetworkError; a reply without an HTTP status is badStatus(0, "no response").
QCoro::Task<EngineReply> send(QNetworkRequest request, std::optional<QByteArray> body,
                              qint64 replyLimit)
{
    QNetworkAccessManager &manager = core::APIClient::networkManager();
    ReplyPointer reply(body ? manager.post(request, *body)
                                                            : manager.get(request));
    core::NetworkPolicy::limitSize(reply.get(), replyLimit);
    co_await reply.get();

    core::NetworkPolicy::throwIfRefused(*reply);
    const QNetworkReply::NetworkError error = reply->error();
    // Nothing else aborts these requests: a cancel is the transfer time-out.
    if (error == QNetworkReply::OperationCanceledError)
        throw core::NetworkError(error, QStringLiteral("The engine did not answer in time."));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports 4xx and 5xx as errors too; those below are failures of the transport.
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied ||
                                            !status.isValid()))
        throw core::NetworkError(error, reply->errorString());
    if (!status.isValid())
        throw NuendoEngineError::badStatus(0, QStringLiteral("no response"));
    co_return EngineReply{status.toLongLong(), reply->readAll()};
}

// Decimal units, as file sizes are shown to users: whole bytes below 1 KB ("512 bytes"), whole
// kilobytes ("12 KB"), megabytes with one decimal ("2.4 MB"), gigabytes and above with two
// ("1.25 GB"). A value that rounds up to 1000 of a unit is shown in the next one.
QString fileSizeText(qint64 bytes)
{
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QString::number(bytes) + QStringLiteral(" bytes");
    struct Unit
    {
        const char *name;
        double size;
        int decimals;
    };
    static constexpr Unit units[] = {
        {"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    qsizetype unit = 0;
    while (unit + 1 < qsizetype(std::size(units)) && double(bytes) >= units[unit + 1].size)
        ++unit;
    QString number = core::NumberText::fixed(double(bytes) / units[unit].size, units[unit].decimals);
    if (number.toDouble() >= 1000 && unit + 1 < qsizetype(std::size(units))) {
        ++unit;
        number = core::NumberText::fixed(double(bytes) / units[unit].size, units[unit].decimals);
    }
    return number + u' ' + QLatin1String(units[unit].name);
}

QString summaryLine(const NprParseResult &result)
{
    QString line = QStringLiteral("Parsed ");
    if (result.counts) {
        line += QStringLiteral("%1 markers, %2 video / %3 audio events")
                    .arg(result.counts->markers)
                    .arg(result.counts->videoEvents)
                    .arg(result.counts->audioEvents);
    } else {
        line += QString::number(result.markers ? result.markers->size() : 0) + QStringLiteral(" markers");
    }
    QStringList timings;
    if (result.elapsedS)
        timings << QStringLiteral("parse ") + core::NumberText::fixed(*result.elapsedS, 1) + QStringLiteral(" s");
    if (result.totalS)
        timings << QStringLiteral("round trip ") + core::NumberText::fixed(*result.totalS, 1) + QStringLiteral(" s");
    if (!timings.isEmpty())
        line += QStringLiteral(" (") + timings.join(QStringLiteral(", ")) + u')';
    return line + u'.';
}

std::optional<QByteArray> readProject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

} // namespace

const NprParseResult *NuendoEngineManager::State::doneResult() const
{
    const Done *done = std::get_if<Done>(&m_case);
    return done ? &done->result : nullptr;
}

const QString *NuendoEngineManager::State::failedMessage() const
{
    const Failed *failed = std::get_if<Failed>(&m_case);
    return failed ? &failed->message : nullptr;
}

NuendoEngineManager::NuendoEngineManager(QObject *parent)
    : QObject(parent)
{}

NuendoEngineManager::~NuendoEngineManager() = default;

NuendoEngineManager &NuendoEngineManager::shared()
{
    static auto *instance = new NuendoEngineManager; // lives as long as the process
    return *instance;
}

QUrl NuendoEngineManager::engineBaseURL()
{
    const std::optional<QString> text =
        core::UserDefaults::standard().string(QStringLiteral("engineBaseURL"));
    if (text && !text->isEmpty()) {
        if (std::optional<QUrl> url = core::APIClient::acceptedBaseURL(*text))
            return *url;
    }
    return QUrl(QString::fromUtf8(build::engineURL));
}

QCoro::Task<> NuendoEngineManager::checkHealth()
{
    QPointer<NuendoEngineManager> self(this);
    setState(State::checking());
    appendLog(QStringLiteral("Checking VPS engine…"));
    try {
        const EngineReply reply = co_await send(
            engineRequest(QStringLiteral("health"), healthTimeoutMs), std::nullopt, healthReplyLimit);
        if (reply.status != 200)
            throw NuendoEngineError::badStatus(reply.status, utf8OrEmpty(reply.body));
        // A late answer never replaces what a parse or a reset has set since.
        if (!self || !m_state.is<State::Checking>())
            co_return;
        appendLog(QStringLiteral("Engine online: ") + utf8OrEmpty(reply.body));
        setState(State::ready());
    } catch (const std::exception &error) {
        if (!self || !m_state.is<State::Checking>())
            co_return;
        const QString message = core::errorMessage(error);
        appendLog(QStringLiteral("Engine check failed: ") + message);
        setState(State::failed(message));
    }
}

QCoro::Task<> NuendoEngineManager::parse(QUrl project)
{
    QPointer<NuendoEngineManager> self(this);
    // Raised before anything else: a parse still in flight is void from this moment, so its
    // answer can never be applied, even while this one reads its file.
    const qint64 generation = ++m_generation;
    const QString path = project.toLocalFile();
    const QFileInfo info(path);
    if (info.suffix().toLower() != QStringLiteral("npr")) {
        const QString message = NuendoEngineError::notNPR().message();
        setState(State::failed(message));
        appendLog(message);
        co_return;
    }
    // The file is read off the main thread; a reset or a newer parse meanwhile makes this one
    // void.
    // A separate statement: g++ 12 destroys a lambda's captures twice inside a co_await.
    auto reading = core::runOffThread([path] { return readProject(path); });
    const std::optional<QByteArray> bytes = co_await std::move(reading);
    if (!self || m_generation != generation)
        co_return;
    if (!bytes) {
        const QString message = NuendoEngineError::unreadable().message();
        setState(State::failed(message));
        appendLog(message);
        co_return;
    }

    setState(State::parsing());
    appendLog(QStringLiteral("Uploading ") + info.fileName() + QStringLiteral(" (") +
              fileSizeText(bytes->size()) + QStringLiteral(") to the VPS engine…"));
    QNetworkRequest request = engineRequest(QStringLiteral("parse"), parseTimeoutMs);
    request.setRawHeader("Content-Type", "application/octet-stream");
    try {
        const EngineReply reply = co_await send(request, *bytes, parseReplyLimit);
        if (reply.status != 200)
            throw NuendoEngineError::badStatus(reply.status, utf8OrEmpty(reply.body));
        const NprParseResult result = NprParseResult::decode(reply.body);
        if (!result.ok)
            throw NuendoEngineError::notOk();
        // A voided parse writes nothing: the log belongs to whatever came after it.
        if (!self || m_generation != generation)
            co_return;
        appendLog(summaryLine(result));
        if (result.snapCount && *result.snapCount >= 1)
            appendLog(QString::number(*result.snapCount) +
                      QStringLiteral(" marker(s) have a sub-frame picture offset (≤ 40ms) — marker "
                                     "and picture don't meet to the millisecond; exports snap to "
                                     "the picture."));
        for (const QString &warning : result.warnings.value_or(QStringList()))
            appendLog(QStringLiteral("Warning: ") + warning);
        setState(State::done(result));
    } catch (const std::exception &error) {
        if (!self || m_generation != generation)
            co_return;
        const QString message = core::errorMessage(error);
        appendLog(QStringLiteral("Parse failed: ") + message);
        setState(State::failed(message));
    }
}

void NuendoEngineManager::reset()
{
    ++m_generation;
    setState(State::idle());
    if (!m_log.isEmpty()) {
        m_log.clear();
        Q_EMIT logChanged();
    }
    // A flush already waiting stays; it finds nothing to append.
    m_pendingLogLines.clear();
}

void NuendoEngineManager::appendPublic(const QString &line)
{
    // The log card shows the newest line first: a name with a line break must not split its
    // line in two.
    m_pendingLogLines.append(core::DiagnosticsLogger::oneLine(line));
    if (m_logFlushPending)
        return;
    m_logFlushPending = true;
    QTimer::singleShot(logFlushDelayMs, this, &NuendoEngineManager::flushLog);
}

void NuendoEngineManager::setState(State state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void NuendoEngineManager::appendLog(const QString &text)
{
    appendToLog(core::DiagnosticsLogger::oneLine(text) + u'\n');
}

void NuendoEngineManager::appendToLog(const QString &text)
{
    m_log += text;
    if (m_log.size() > logLimit)
        m_log = core::Graphemes::right(m_log, logLimit);
    Q_EMIT logChanged();
}

void NuendoEngineManager::flushLog()
{
    m_logFlushPending = false;
    if (m_pendingLogLines.isEmpty())
        return;
    const QString joined = m_pendingLogLines.join(u'\n');
    m_pendingLogLines.clear();
    appendToLog(joined + u'\n');
}

} // namespace caddora::exporting
