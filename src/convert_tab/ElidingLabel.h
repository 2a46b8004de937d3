#pragma once

#include <QLabel>

namespace caddora::convert_tab {

// One line of text shortened with "…" where the space runs out; a file name is shortened in
// its middle so that its extension stays visible.
class ElidingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidingLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    [[nodiscard]] const QString &fullText() const { return m_fullText; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
};

} // namespace caddora::convert_tab
