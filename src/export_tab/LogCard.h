#pragma once

#include "ExportWidgets.h"

#include <QString>

class QPlainTextEdit;

namespace caddora::export_tab {

class ExportTabContext;

// The engine's public log in reverse line order: split at every newline (empty lines kept, the
// piece after the final newline dropped), reversed and joined with newlines.
[[nodiscard]] QString newestFirstLog(const QString &log);

// The Log card: the tab's activity, newest line first, selectable for copying.
class LogCard : public ExportCard
{
    Q_OBJECT
public:
    explicit LogCard(ExportTabContext &context, QWidget *parent = nullptr);

    // The text shown: "No activity yet." for an empty log.
    [[nodiscard]] QString text() const;

private:
    void render();

    ExportTabContext &m_context;
    QPlainTextEdit *m_text;
};

} // namespace caddora::export_tab
