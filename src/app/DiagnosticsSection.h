#pragma once

#include "PreferencesOptions.h"
#include "PreferencesSection.h"

#include <optional>

class QCheckBox;
class QDateTime;
class QLabel;

namespace caddora::app {

class PreferencesPathLabel;

// The settings form's "Diagnostics" section: the log switch ("caddoraDiag"), which starts and
// stops the log file, the file's path and size, and opening or exporting the log.
class DiagnosticsSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit DiagnosticsSection(PreferencesOptions options, QWidget *parent = nullptr);

    // The result of the last switch change or export.
    [[nodiscard]] const std::optional<QString> &diagnosticsNote() const { return m_note; }
    // "<log file path> (<size>)".
    [[nodiscard]] static QString logPathSummary();
    // "1023 B", "1 KB", "2 MB": whole units, rounded down.
    [[nodiscard]] static QString sizeText(qint64 bytes);
    // "caddora-logs-yyyyMMdd-HHmmss.txt" for the given local time.
    [[nodiscard]] static QString proposedExportName(const QDateTime &now);

    // "Open Folder": creates the log folder when missing and shows it in the file manager.
    void openLogsFolder();
    // "Export…": writes the log to the file the user names.
    void exportLogs();
    void render();

private:
    void switched(bool on);
    void setNote(const QString &note);

    PreferencesOptions m_options;
    std::optional<QString> m_note;
    QCheckBox *m_switch;
    PreferencesPathLabel *m_summary;
    QLabel *m_noteText;
};

} // namespace caddora::app
