#pragma once

#include "ExportWidgets.h"

class QLabel;

namespace caddora::ui {
class ElidedLabel;
}

namespace caddora::export_tab {

class ExportTabContext;

// The Files card: the open project's name, the project buttons and the project's summary.
class FilesCard : public ExportCard
{
    Q_OBJECT
public:
    explicit FilesCard(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QString projectLine() const;
    // Empty while the summary is hidden.
    [[nodiscard]] QString infoLine() const;

private:
    void render();

    ExportTabContext &m_context;
    ui::ElidedLabel *m_project;
    QLabel *m_info;
};

} // namespace caddora::export_tab
