#pragma once

#include <QLabel>

namespace caddora::app {

// A path on one line in the monospaced font, shortened in the middle when it does not fit; the
// full path is its tool tip.
class PreferencesPathLabel : public QLabel
{
    Q_OBJECT
public:
    PreferencesPathLabel(int pixelSize, const QColor &colour, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    [[nodiscard]] const QString &fullText() const { return m_fullText; }
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace caddora::app
