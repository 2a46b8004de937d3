/*
 * Installs ffmpeg by downloading an archive and its checksum list, comparing the streamed SHA-256
 * with the list, unpacking the archive off the main thread and adopting its binary through
 * FFmpegLocator; a failed primary source is retried once from a fallback host. Each task gets a
 * fresh StopToken from beginTask(), and a task changes the phase or installed path only while its
 * token is still the current one, so a replaced or destroyed installer is left untouched. The
 * tasks hold a QPointer to the installer and check it after suspending. Every work folder is a
 * TemporaryRecord entry, so it is removed when the coroutine that made it ends.
 */
#include "ReplyPointer.h"
#include "FFmpegInstaller.h"

#include "CaddoraError.h"
#include "FFmpegLocator.h"
#include "OffThread.h"

#include "APIClient.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "FileError.h"
#include "NetworkError.h"
#include "NetworkPolicy.h"
#include "TemporaryRecord.h"
#include "UserDefaults.h"

#include "Unzip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>

namespace caddora::convert {

namespace {

// Passed to setTransferTimeout, so a download is aborted after 60,000 ms with no data arriving,
// however long the whole transfer takes.
constexpr int downloadIdleTimeoutMs = 60 * 1000;
// An ffmpeg build is well under 200 MiB, zipped or not; a checksum list is a few lines.
constexpr qint64 archiveDownloadLimit = 512 * 1024 * 1024;
// Caps the total unpacked size handed to the unzip, separate from the download cap.
constexpr qint64 extractedLimit = 512 * 1024 * 1024;
constexpr qint64 sumsDownloadLimit = 1024 * 1024;
// Both paths are joined to the primary host read from the user defaults.
const QString primaryZipPath = QStringLiteral("/tools/ffmpeg/ffmpeg.zip");
const QString primarySumPath = QStringLiteral("/tools/ffmpeg/SHA256SUMS");

// The fallback host's build for this operating system and processor ("linux", "x86_64").
QString fallbackZipPath()
{
    return QStringLiteral("/download/%1/%2/1787073674_9.0.1/ffmpeg.zip")
        .arg(QSysInfo::kernelType(), QSysInfo::currentCpuArchitecture());
}

// A missing or empty default uses the API base URL; a set value that APIClient refuses is logged
// and also falls back to that base URL.
QUrl downloadHost(const char *key)
{
    const QString name = QLatin1String(key);
    const std::optional<QString> text = core::UserDefaults::standard().string(name);
    if (text && !text->isEmpty()) {
        if (const auto url = core::APIClient::acceptedBaseURL(*text))
            return *url;
        core::DiagnosticsLogger::shared().log(
            QStringLiteral("api"),
            name +
                QStringLiteral(" override ignored: only https, or http on loopback, is accepted"));
    }
    return core::APIClient::baseURL();
}

using ReplyPointer = core::ReplyPointer;

// The stop connection uses the reply as its context, so it ends with the reply; an abort finishes
// the reply, which resumes the awaiting coroutine.
ReplyPointer startDownload(const QUrl &url, qint64 maxBytes, const QPointer<StopToken> &stop)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(downloadIdleTimeoutMs);
    core::NetworkPolicy::apply(request);
    ReplyPointer reply(core::APIClient::networkManager().get(request));
    // The size cap is applied right after the request starts, before any body is read.
    core::NetworkPolicy::limitSize(reply.get(), maxBytes);
    if (stop)
        QObject::connect(stop.data(), &StopToken::stopRequested, reply.get(),
                         &QNetworkReply::abort);
    return reply;
}

// Code 2 marks an HTTP answer other than 200, or a reply that carries no status at all.
CaddoraError downloadFailed(const QUrl &url)
{
    return CaddoraError(2, QStringLiteral("Download failed (") + url.fileName() +
                               QStringLiteral(")."));
}

// Judges a finished download: only a whole 200 answer passes.
void judgeDownload(const QNetworkReply &reply, const QUrl &url, const QPointer<StopToken> &stop)
{
    // Checked first, so a reply aborted by a stop reads as cancellation rather than a network
    // error.
    if (stop)
        stop->throwIfStopRequested();
    core::NetworkPolicy::throwIfRefused(reply);
    // Qt reports 4xx and 5xx as errors: the status decides first.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404, for example, throws downloadFailed here before its NetworkError is seen.
    if (status.isValid() && status.toInt() != 200)
        throw downloadFailed(url);
    if (reply.error() != QNetworkReply::NoError)
        throw core::NetworkError(reply.error(), reply.errorString());
    // A reply with no error and no status is not a whole HTTP answer and fails too.
    if (!status.isValid())
        throw downloadFailed(url);
}

QString utf8OrEmpty(const QByteArray &bytes)
{
    // A stateless decoder judges the bytes on their own; any invalid UTF-8 gives empty text, in
    // which no checksum is found, so verify() then fails.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

void verify(const QString &actual, const QByteArray &sums)
{
    // Both sides are lower-case hex: parseChecksum lowers its token and the digest comes from
    // toHex.
    const QString expected = FFmpegLocator::parseChecksum(utf8OrEmpty(sums));
    if (expected.isEmpty() || actual != expected)
        throw CaddoraError(1, QStringLiteral("Downloaded ffmpeg failed its SHA-256 check."));
}

// A private folder for one install's archive and its contents.
QString makeWorkFolder()
{
    // A random upper-case UUID in the name keeps parallel installs from sharing a folder.
    const QString folder = QDir::tempPath() + QStringLiteral("/caddora-ffmpeg-") +
                           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkpath(folder))
        throw core::FileError(QFileDevice::WriteError,
                              QStringLiteral("Could not create ") + folder);
    return folder;
}

// Unpacks the archive into "x" of the folder, stopping at the size cap; the unzip's status.
int unpack(const QString &archivePath, const QString &folder)
{
    // Contents go to the "x" subfolder, which extractAndAdopt later looks in for "ffmpeg".
    const QString target = folder + QStringLiteral("/x");
    if (!QDir().mkpath(target))
        throw core::FileError(QFileDevice::WriteError,
                              QStringLiteral("Could not create ") + target);
    QString error;
    const int status = platform::unzip(archivePath, target, &error, extractedLimit);
    if (status != 0)
        core::DiagnosticsLogger::shared().log(QStringLiteral("ffmpeg"),
                                              QStringLiteral("extraction refused: ") + error);
    return status;
}

} // namespace

// The hosts are read once here; later changes to the defaults apply only to installers made
// afterwards.
FFmpegInstaller::FFmpegInstaller(QObject *parent)
    : QObject(parent)
    , m_primaryZipURL(core::APIClient::joinedURL(downloadHost(primaryHostKey), primaryZipPath))
    , m_primarySumURL(core::APIClient::joinedURL(downloadHost(primaryHostKey), primarySumPath))
    , m_fallbackZipURL(core::APIClient::joinedURL(downloadHost(fallbackHostKey), fallbackZipPath()))
{}

FFmpegInstaller::~FFmpegInstaller()
{
    // Taken out first, so the stopped task does not count as current and leaves us alone.
    if (const std::shared_ptr<StopToken> stop = std::move(m_stop))
        stop->requestStop();
}

QUrl FFmpegInstaller::fallbackSumURL() const
{
    // The suffix is appended to the fully encoded text so the existing escapes survive, and
    // StrictMode parses the result.
    return QUrl(m_fallbackZipURL.toString(QUrl::FullyEncoded) + QStringLiteral(".sha256"),
                QUrl::StrictMode);
}

void FFmpegInstaller::installRecommended()
{
    // The phase is shown before the task starts, so the view turns busy at once.
    setPhase(Phase::downloading());
    runInstall(beginTask());
}

void FFmpegInstaller::adopt(const QString &binary)
{
    setPhase(Phase::extracting());
    runAdopt(binary, beginTask());
}

void FFmpegInstaller::cancel()
{
    // The token stays current, so the task's cancellation handler returns the phase to idle.
    if (m_stop)
        m_stop->requestStop();
}

std::shared_ptr<StopToken> FFmpegInstaller::beginTask()
{
    // The old task keeps its token, sees it is no longer current, and leaves phase and result to
    // the new one.
    if (m_stop)
        m_stop->requestStop();
    m_stop = std::make_shared<StopToken>();
    return m_stop;
}

void FFmpegInstaller::setPhase(Phase phase)
{
    // Equal phases emit nothing, so repeated settings cause no redundant view refresh.
    if (m_phase == phase)
        return;
    m_phase = std::move(phase);
    Q_EMIT changed();
}

void FFmpegInstaller::setInstalled(const QString &path)
{
    m_installed = path;
    Q_EMIT changed();
}

void FFmpegInstaller::finishCancelled(const std::shared_ptr<StopToken> &stop)
{
    // A task replaced by a newer one leaves the newer one's phase alone.
    if (isCurrent(stop))
        setPhase(Phase::idle());
}

QCoro::Task<> FFmpegInstaller::runInstall(std::shared_ptr<StopToken> stop)
{
    QPointer<FFmpegInstaller> self(this);
    // The fallback's checksum URL is built here, before any suspension, while the installer is
    // sure to exist.
    const Source primary{m_primaryZipURL, m_primarySumURL};
    const Source fallback{m_fallbackZipURL, fallbackSumURL()};
    // Any std::exception other than cancellation skips to the fallback; a cancellation ends the
    // task without trying it.
    try {
        const QString path = co_await installFrom(primary, self, stop);
        if (self && self->isCurrent(stop))
            self->setInstalled(path);
        co_return;
    } catch (const OperationCancelled &) {
        if (self)
            self->finishCancelled(stop);
        co_return;
    } catch (const std::exception &) {
        // Dropped on purpose: only the fallback's failure is shown.
    }
    try {
        const QString path = co_await installFrom(fallback, self, stop);
        if (self && self->isCurrent(stop))
            self->setInstalled(path);
    } catch (const OperationCancelled &) {
        if (self)
            self->finishCancelled(stop);
    } catch (const std::exception &error) {
        if (self && self->isCurrent(stop))
            self->setPhase(Phase::failed(QStringLiteral("Could not install ffmpeg: ") +
                                         core::errorMessage(error)));
    }
}

QCoro::Task<> FFmpegInstaller::runAdopt(QString binary, std::shared_ptr<StopToken> stop)
{
    QPointer<FFmpegInstaller> self(this);
    try {
        const QString path = co_await FFmpegLocator::adoptBinary(binary);
        // adoptBinary is not interrupted; a stop during it is noticed only afterwards and reported
        // as cancelled.
        stop->throwIfStopRequested();
        if (self && self->isCurrent(stop))
            self->setInstalled(path);
    } catch (const OperationCancelled &) {
        if (self)
            self->finishCancelled(stop);
    } catch (const std::exception &error) {
        if (self && self->isCurrent(stop))
            self->setPhase(Phase::failed(QStringLiteral("Could not install ffmpeg: ") +
                                         core::errorMessage(error)));
    }
}

QCoro::Task<QString> FFmpegInstaller::installFrom(Source source, QPointer<FFmpegInstaller> self,
                                                  std::shared_ptr<StopToken> stop)
{
    // The shared_ptr parameter keeps the token alive for the whole frame; the QPointer handed down
    // becomes null only if it is destroyed.
    const QPointer<StopToken> token(stop.get());
    const core::TemporaryRecord::Entry work(makeWorkFolder());
    const QString archive = work.path() + QStringLiteral("/ffmpeg.zip");
    // The archive is hashed as it streams, and the checksum list is fetched only after the archive
    // is complete.
    const QString digest = co_await downloadToFile(source.zip, archive, token);
    const QByteArray sums = co_await download(source.sums, token);
    // Checked before any extraction, so an unverified archive is never unpacked.
    verify(digest, sums);
    stop->throwIfStopRequested();
    // A destroyed installer counts as cancellation, which runInstall handles without trying the
    // fallback.
    if (!self)
        throw OperationCancelled();
    self->setPhase(Phase::extracting());
    // The archive's work folder is removed only when this coroutine ends, after extraction has
    // read it.
    QString path = co_await extractAndAdopt(archive);
    stop->throwIfStopRequested();
    co_return path;
}

QCoro::Task<QByteArray> FFmpegInstaller::download(QUrl url, QPointer<StopToken> stop)
{
    if (stop)
        stop->throwIfStopRequested();
    // The body is capped at 1 MiB, enough for a checksum list.
    ReplyPointer reply = startDownload(url, sumsDownloadLimit, stop);
    co_await reply.get();
    judgeDownload(*reply, url, stop);
    co_return reply->readAll();
}

QCoro::Task<QString> FFmpegInstaller::downloadToFile(QUrl url, QString path,
                                                     QPointer<StopToken> stop)
{
    if (stop)
        stop->throwIfStopRequested();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw core::FileError::from(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool writeFailed = false;
    // Declared last so it goes first: its handler uses the file and the hash.
    ReplyPointer reply = startDownload(url, archiveDownloadLimit, stop);
    QNetworkReply *raw = reply.get();
    // The hash takes every chunk, even after a failed write; the first short write marks the
    // failure and aborts the reply.
    const auto drain = [raw, &file, &hash, &writeFailed] {
        const QByteArray chunk = raw->readAll();
        hash.addData(chunk);
        if (!writeFailed && file.write(chunk) != chunk.size()) {
            writeFailed = true;
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    // Resumes when the reply finishes, whether completed, aborted or timed out.
    co_await raw;
    // Picks up bytes that arrived after the last readyRead.
    drain();
    // Checked before judging the reply, so a reply aborted by a failed write reports the file
    // error, not the abort.
    if (writeFailed || !file.flush())
        throw core::FileError::from(file);
    judgeDownload(*reply, url, stop);
    co_return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QString> FFmpegInstaller::extractAndAdopt(QString archivePath)
{
    // A second work folder, separate from the one holding the archive.
    const core::TemporaryRecord::Entry work(makeWorkFolder());
    const QString folder = work.path();
    auto extract = [archivePath, folder] { return unpack(archivePath, folder); };
    const int status = co_await core::runOffThread(std::move(extract));
    if (status != 0)
        throw CaddoraError(3, QStringLiteral("Could not extract the ffmpeg archive."));
    // Only a regular file directly at the top of the archive counts.
    const QString binary = folder + QStringLiteral("/x/ffmpeg");
    const QFileInfo info(binary);
    // A symbolic link is refused even when it points at a regular file.
    if (info.isSymLink() || !info.isFile())
        throw CaddoraError(4, QStringLiteral("The archive did not contain an ffmpeg binary."));
    // adoptBinary makes its own copy, so this work folder can go once it returns.
    co_return co_await FFmpegLocator::adoptBinary(binary);
}

} // namespace caddora::convert
