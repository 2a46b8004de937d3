#pragma once

#include <QPushButton>

namespace caddora::export_tab {

class ExportAction;
class ExportTabContext;

// The full-width button under the status row: exports the ticked markers, and stops the export
// while clips are being cut.
class ExportButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ExportButton(ExportTabContext &context, QWidget *parent = nullptr);

private:
    void render();
    void onClicked();

    ExportAction &m_action;
};

} // namespace caddora::export_tab
