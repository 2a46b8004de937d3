#pragma once

#include "AnalysisRunner.h"
#include "Card.h"

#include <optional>

class QLabel;
class QPushButton;

namespace caddora::ui {
class ElidedLabel;
class BusyIndicator;
} // namespace caddora::ui

namespace caddora::analysis_tab {

// One queued file's card: a header that opens and closes it, with the file's status, its
// one-line summary and its buttons, and below it, while open, the report or the failure.
class AnalysisItemCard : public ui::Card
{
    Q_OBJECT
public:
    explicit AnalysisItemCard(QWidget *parent = nullptr);

    // Redraws what changed since the last call.
    void render(const analysis::AnalysisRunner::Item &item, bool expanded, bool isRunning);

Q_SIGNALS:
    void toggleRequested();
    void saveRequested();
    void retryRequested();
    void clearRequested();

private:
    void renderHeader(const analysis::AnalysisRunner::Item &item, bool expanded, bool isRunning);
    void renderBody(const analysis::AnalysisRunner::Item &item, bool expanded);

    QLabel *m_chevron;
    QLabel *m_symbol;
    ui::ElidedLabel *m_name;
    ui::BusyIndicator *m_spinner;
    ui::ElidedLabel *m_status;
    ui::ElidedLabel *m_summary;
    QPushButton *m_save;
    QPushButton *m_retry;
    QPushButton *m_clear;
    QWidget *m_body = nullptr;
    // What the body shows now, so that it is rebuilt only when that changes.
    std::optional<analysis::AnalysisRunner::Item> m_bodyItem;
    bool m_bodyExpanded = false;
};

} // namespace caddora::analysis_tab
