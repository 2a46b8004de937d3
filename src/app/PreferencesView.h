#pragma once

#include <QWidget>

namespace caddora::app {

// The settings form of the Settings window: a scrolling form whose sections (account, ffmpeg,
// output, diagnostics, updates) fill it in their order.
class PreferencesView : public QWidget
{
    Q_OBJECT
public:
    explicit PreferencesView(QWidget *parent = nullptr);
};

} // namespace caddora::app
