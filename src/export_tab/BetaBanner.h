#pragma once

#include <QFrame>

namespace caddora::export_tab {

// The warning across the top of the Export tab; always shown, it reads no state.
class BetaBanner : public QFrame
{
    Q_OBJECT
public:
    explicit BetaBanner(QWidget *parent = nullptr);
};

} // namespace caddora::export_tab
