#pragma once

#include <QWidget>

class QPushButton;

namespace caddora::export_tab {

class ExportTabContext;

// The last row of the Export tab: the maker's site link, the support address and the version.
class ExportFooter : public QWidget
{
    Q_OBJECT
public:
    explicit ExportFooter(ExportTabContext &context, QWidget *parent = nullptr);

    // Opens the maker's site through the context's opener; an address that does not parse
    // opens nothing.
    void openSite();

    [[nodiscard]] QPushButton *siteLink() const { return m_site; }
    // The built-in address of the maker's site.
    [[nodiscard]] static QString siteAddress();

private:
    ExportTabContext &m_context;
    QPushButton *m_site;
};

} // namespace caddora::export_tab
