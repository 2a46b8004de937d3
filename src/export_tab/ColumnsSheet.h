#pragma once

#include <QDialog>

class QListWidget;

namespace caddora::export_tab {

class ExportTabContext;

// The columns sheet: the marker table's data columns in a list the user reorders by dragging.
// Moves and "Reset order" change only the view state (the table follows at once); "Done"
// stores the order and closes the sheet.
class ColumnsSheet : public QDialog
{
    Q_OBJECT
public:
    // The order "Reset order" puts in place; not the order of fresh settings.
    static const QStringList &resetOrder();

    explicit ColumnsSheet(ExportTabContext &context, QWidget *parent = nullptr);

    [[nodiscard]] QListWidget *list() const { return m_list; }

private:
    void refresh();
    void rowsMoved();
    void setOrder(const QStringList &order);
    void done();

    ExportTabContext &m_context;
    QListWidget *m_list;
    bool m_filling = false;
};

} // namespace caddora::export_tab
