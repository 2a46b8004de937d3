#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class QWidget;

namespace caddora::app {

// Developer trace ("hitProbeWindow"): every tick, prints for three points of the first visible
// window which widget takes a click there and the chain of its parents.
class HitProbe : public QObject
{
    Q_OBJECT
public:
    using LinePrinter = std::function<void(const QString &)>;

    static constexpr int chainLimit = 12;

    explicit HitProbe(LinePrinter print, QObject *parent = nullptr);

    // Starts the repeating probe; it runs until the probe is destroyed.
    void start(std::chrono::milliseconds interval);
    void tick();

    // The three WINHIT lines for a window: its content (a main window's central widget, or the
    // window itself) is probed at its middle, and 90 and 250 points above its bottom edge.
    [[nodiscard]] static QStringList probe(QWidget *window);

private:
    LinePrinter m_print;
    QTimer m_timer;
};

} // namespace caddora::app
