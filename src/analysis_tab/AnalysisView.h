#pragma once

#include "AnalysisRunner.h"
#include "ConnectionState.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace caddora::core {
class SessionStore;
struct AnalysisStream;
} // namespace caddora::core

namespace caddora::ui {
class ElidedLabel;
class BusyIndicator;
} // namespace caddora::ui

namespace caddora::analysis_tab {

class AnalysisDropZone;
class AnalysisItemCard;

// The Analysis tab: the drop card (or the sign-in hint), one card per queued file with its
// report, and the status bar. The tab owns its runner for the life of the main window and only
// shows it: queueing, uploading, polling and the records are the runner's.
class AnalysisView : public QWidget
{
    Q_OBJECT
public:
    // The file panels; tests put their own answers in.
    struct Dialogs
    {
        // Chosen audio files; empty when the panel was cancelled.
        std::function<QList<QUrl>(QWidget *parent)> chooseFiles;
        // The chosen folder; none when cancelled.
        std::function<std::optional<QUrl>(QWidget *parent)> chooseFolder;
        // Where to save, proposed as the given path; none when cancelled.
        std::function<std::optional<QString>(QWidget *parent, const QString &proposedPath)>
            saveReport;
    };

    // One label and value row of a report section; an absent value shows as "—".
    struct Row
    {
        QString label;
        std::optional<QString> value;
        bool operator==(const Row &) const = default;
    };
    struct Section
    {
        QString title;
        QList<Row> rows;
        bool operator==(const Section &) const = default;
    };

    explicit AnalysisView(core::SessionStore &store, QWidget *parent = nullptr);
    ~AnalysisView() override;

    [[nodiscard]] analysis::AnalysisRunner &runner() { return m_runner; }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    // Set by the main window: true while this is the selected tab; only then are drops taken.
    void setActive(bool active);
    [[nodiscard]] const QSet<QUuid> &expanded() const { return m_expanded; }

    void setDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }
    void setOpenPreferences(std::function<void()> open) { m_openPreferences = std::move(open); }
    // How the "autoAnalyze" hook waits for the session: attempts × step (100 × 200 ms).
    void setSessionWait(std::chrono::milliseconds step, int attempts);

    // Queues the files and folders and starts a run when connected and idle.
    void enqueue(const QList<QUrl> &urls);
    void chooseFiles();
    void chooseFolder();
    void toggle(const QUuid &itemID);
    void retry(const analysis::AnalysisRunner::Item &item);
    void saveReport(const analysis::AnalysisRunner::Item &item);
    // The first-appearance work: the "connectKey" and "autoAnalyze" launch switches.
    void appear();

    // What the status bar shows as its text.
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] static QString connectionLabel(const core::ConnectionState &state);
    [[nodiscard]] static QColor connectionColor(const core::ConnectionState &state);

    // The report's presentation; numbers are written the C way, whatever the user's locale.
    [[nodiscard]] static std::optional<QString> fmt(std::optional<double> value,
                                                    const QString &unit, int digits);
    [[nodiscard]] static std::optional<QString> fmtBytes(std::optional<double> bytes);
    [[nodiscard]] static std::optional<QString> channelLabel(const core::AnalysisStream &stream);
    [[nodiscard]] static std::optional<QString>
    summaryLine(const analysis::AnalysisRunner::Item &item);
    [[nodiscard]] static QList<Section> analysisSections(const core::AnalysisPayload &payload);
    [[nodiscard]] static QWidget *row(const QString &label, const std::optional<QString> &value);
    [[nodiscard]] static QWidget *section(const QString &title, const QList<QWidget *> &content);
    // The report's sections as widgets, for an item card.
    [[nodiscard]] static QList<QWidget *> sectionWidgets(const core::AnalysisPayload &payload);

private:
    QWidget *buildSignInHint();
    QWidget *buildDropCard();
    QWidget *buildStatusBar();
    void render();
    void renderItems();
    void renderStatusBar();
    AnalysisItemCard *cardFor(const analysis::AnalysisRunner::Item &item);
    [[nodiscard]] const analysis::AnalysisRunner::Item *itemByID(const QUuid &id) const;
    QCoro::Task<> download(QString jobID, QString location);
    QCoro::Task<> analyzeWhenConnected(QList<QUrl> urls);

    core::SessionStore &m_store;
    analysis::AnalysisRunner m_runner;
    bool m_isActive = false;
    QSet<QUuid> m_expanded;
    Dialogs m_dialogs;
    std::function<void()> m_openPreferences;
    std::chrono::milliseconds m_sessionWaitStep{200};
    int m_sessionWaitAttempts = 100;

    QVBoxLayout *m_column = nullptr;
    QWidget *m_signInHint = nullptr;
    QWidget *m_dropCard = nullptr;
    AnalysisDropZone *m_dropZone = nullptr;
    ui::BusyIndicator *m_spinner = nullptr;
    QPushButton *m_clearAll = nullptr;
    QPushButton *m_stop = nullptr;
    QHash<QUuid, AnalysisItemCard *> m_cards;
    QLabel *m_connectionDot = nullptr;
    QLabel *m_connectionLabel = nullptr;
    ui::ElidedLabel *m_statusText = nullptr;
    QLabel *m_analysedCount = nullptr;
};

} // namespace caddora::analysis_tab
