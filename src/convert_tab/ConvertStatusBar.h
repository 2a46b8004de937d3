#pragma once

#include <QWidget>

class QLabel;

namespace caddora::convert_tab {

// The foot of the Convert tab: whether ffmpeg is there, the status text, where converted files
// go, the way to Settings and the application's name and version.
class ConvertStatusBar : public QWidget
{
    Q_OBJECT
public:
    explicit ConvertStatusBar(QWidget *parent = nullptr);

    void render(bool ffmpegKnown, const QString &statusText, const QString &outputLine);

Q_SIGNALS:
    void preferencesRequested();

private:
    QLabel *m_dot = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_output = nullptr;
};

} // namespace caddora::convert_tab
