#pragma once

#include <QWidget>

namespace caddora::ui {
class ElidedLabel;
}

namespace caddora::export_tab {

class ExportAction;
class ExportTabContext;
class ProgressStrip;

// The line above the export button: what the tab is doing, the notice of the last export
// attempt, and a strip that moves while a project is read, WAVs are matched or clips are cut.
class ExportStatusRow : public QWidget
{
    Q_OBJECT
public:
    explicit ExportStatusRow(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString noticeText() const;
    [[nodiscard]] bool showsProgress() const;

private:
    void render();

    ExportTabContext &m_context;
    ExportAction &m_action;
    ui::ElidedLabel *m_status;
    ui::ElidedLabel *m_notice;
    ProgressStrip *m_strip;
};

} // namespace caddora::export_tab
