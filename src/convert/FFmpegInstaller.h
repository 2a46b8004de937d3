#pragma once

#include "StopToken.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace caddora::convert {

// The install logic behind the ffmpeg install sheet: downloads the service's ffmpeg archive,
// checks it against the published SHA-256 list, falls back to a second source when anything
// goes wrong, unpacks it and adopts the binary into the tools folder; or adopts a binary that
// is already on the machine. Lives on the main thread; the view reads it back on changed().
class FFmpegInstaller : public QObject
{
    Q_OBJECT
public:
    struct Phase
    {
        enum class Kind { idle, downloading, extracting, failed };
        Kind kind = Kind::idle;
        QString message; // the text shown, for failed

        [[nodiscard]] static Phase idle() { return {}; }
        [[nodiscard]] static Phase downloading() { return {Kind::downloading, {}}; }
        [[nodiscard]] static Phase extracting() { return {Kind::extracting, {}}; }
        [[nodiscard]] static Phase failed(QString message)
        {
            return {Kind::failed, std::move(message)};
        }
        [[nodiscard]] bool isBusy() const
        {
            return kind == Kind::downloading || kind == Kind::extracting;
        }
        bool operator==(const Phase &) const = default;
    };

    // User-defaults keys of the two download hosts; both default to the service's root.
    static constexpr const char *primaryHostKey = "ffmpegDownloadBaseURL";
    static constexpr const char *fallbackHostKey = "ffmpegFallbackBaseURL";

    explicit FFmpegInstaller(QObject *parent = nullptr);
    // Stops the running task: its download is aborted and it touches nothing afterwards.
    ~FFmpegInstaller() override;

    [[nodiscard]] Phase phase() const { return m_phase; }
    // The adopted binary once an install or adoption has succeeded.
    [[nodiscard]] std::optional<QString> installed() const { return m_installed; }

    [[nodiscard]] QUrl primaryZipURL() const { return m_primaryZipURL; }
    [[nodiscard]] QUrl primarySumURL() const { return m_primarySumURL; }
    [[nodiscard]] QUrl fallbackZipURL() const { return m_fallbackZipURL; }
    // The fallback archive's URL followed by ".sha256".
    [[nodiscard]] QUrl fallbackSumURL() const;

    // Starts the verified download and install (cancels a running task first).
    void installRecommended();
    // Starts adopting a binary already on the machine (cancels a running task first).
    void adopt(const QString &binary);
    // Cancels the running task; it then returns the phase to idle.
    void cancel();

    // The body of a 200 answer of at most 1 MiB. Throws CaddoraError 2 for any other status,
    // core::NetworkError for a transport failure or a larger body, OperationCancelled when
    // stopped.
    [[nodiscard]] static QCoro::Task<QByteArray> download(QUrl url, QPointer<StopToken> stop = {});
    // Streams the body of a 200 answer of at most 512 MiB into the file; returns its SHA-256 in
    // lower-case hexadecimal. Fails as download() does, or with core::FileError.
    [[nodiscard]] static QCoro::Task<QString> downloadToFile(QUrl url, QString path,
                                                             QPointer<StopToken> stop = {});
    // Unpacks the archive in a private temporary folder, refusing more than 512 MiB of contents,
    // and adopts the "ffmpeg" at its top level. Throws CaddoraError 3 (unreadable or oversized
    // archive), 4 (no ffmpeg), or adoption's errors.
    [[nodiscard]] static QCoro::Task<QString> extractAndAdopt(QString archivePath);

Q_SIGNALS:
    void changed();

private:
    struct Source
    {
        QUrl zip;
        QUrl sums;
    };

    std::shared_ptr<StopToken> beginTask();
    [[nodiscard]] bool isCurrent(const std::shared_ptr<StopToken> &stop) const
    {
        return m_stop == stop;
    }
    void setPhase(Phase phase);
    void setInstalled(const QString &path);
    void finishCancelled(const std::shared_ptr<StopToken> &stop);

    QCoro::Task<> runInstall(std::shared_ptr<StopToken> stop);
    QCoro::Task<> runAdopt(QString binary, std::shared_ptr<StopToken> stop);
    static QCoro::Task<QString> installFrom(Source source, QPointer<FFmpegInstaller> self,
                                            std::shared_ptr<StopToken> stop);

    Phase m_phase;
    std::optional<QString> m_installed;
    std::shared_ptr<StopToken> m_stop;
    QUrl m_primaryZipURL;
    QUrl m_primarySumURL;
    QUrl m_fallbackZipURL;
};

} // namespace caddora::convert
