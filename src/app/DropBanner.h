#pragma once

#include "AppTab.h"

#include <QWidget>

class QLabel;

namespace caddora::app {

// The capsule at the bottom of the main window that tells where files dragged over a web tab
// will go. It is drawn only: clicks and drops pass through it.
class DropBanner : public QWidget
{
    Q_OBJECT
public:
    explicit DropBanner(QWidget *parent = nullptr);

    // The banner's text on a web tab; empty on the other tabs.
    [[nodiscard]] static QString textFor(AppTab tab);
    void setTab(AppTab tab);
    [[nodiscard]] QString text() const;

private:
    QLabel *m_text;
};

} // namespace caddora::app
