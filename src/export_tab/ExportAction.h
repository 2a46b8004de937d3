#pragma once

#include "ExportPlan.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace caddora::export_tab {

class ExportTabContext;

// The export of the ticked markers: the checks before it, the requests handed to the runner,
// the closing notice and one usage report per written clip. One per tab, shared by the status
// row and the export button (of()). Main thread only.
//
// The export counts as busy from startExport() until its usage reports are sent or queued, and
// "Nuendo Export" stays registered for that whole time, so neither a second export nor a quit
// nor an update install can come in between.
class ExportAction : public QObject
{
    Q_OBJECT
public:
    using FFmpegLookup = std::function<std::optional<QString>()>;

    // The tab's one export action, made on first use; it lives as long as the context.
    [[nodiscard]] static ExportAction &of(ExportTabContext &context);

    [[nodiscard]] bool isBusy() const { return m_busy; }
    // What the button and the status row show now.
    [[nodiscard]] ExportPlan::ActionFacts facts() const;

    // Checks the sign-in and ffmpeg, turns the ticked markers into requests and starts the
    // export; every outcome is a log line and the tab's notice.
    void startExport();
    // Stops a running export; the clips written so far are kept and reported.
    void stop();

    // Which ffmpeg an export runs; the Settings choice unless a test sets another.
    void setFFmpegLookup(FFmpegLookup lookup) { m_ffmpegLookup = std::move(lookup); }

Q_SIGNALS:
    void changed();
    // An export task has ended, its usage reports sent or queued.
    void finished();

private:
    struct Job;

    explicit ExportAction(ExportTabContext &context);

    void setNotice(const std::optional<QString> &notice);
    void setBusy(bool busy);
    // The plan for the ticked markers and, when it has requests, the export task.
    void launch(const QString &ffmpeg);
    QCoro::Task<> launchWhenIndexed(QString ffmpeg);
    QCoro::Task<> runExport(Job job);

    ExportTabContext &m_context;
    FFmpegLookup m_ffmpegLookup;
    bool m_busy = false;
};

} // namespace caddora::export_tab
