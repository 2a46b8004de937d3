#pragma once

#include <QWidget>

namespace caddora::app {

// The About window's content: icon, name, version and a one-line description.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    explicit AboutView(QWidget *parent = nullptr);
};

} // namespace caddora::app
