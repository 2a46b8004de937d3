#pragma once

#include <QLabel>

namespace caddora::ui {

// One line of text shortened with "…" where the space runs out.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    // Never narrower than this many average characters (or the whole text when shorter), so that
    // a row short of space shows a readable part of it rather than only "…".
    void setReadableMinimum(int characters);
    [[nodiscard]] const QString &fullText() const { return m_fullText; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();
    void applyReadableMinimum();

    Qt::TextElideMode m_mode;
    QString m_fullText;
    int m_readableMinimum = 0;
};

} // namespace caddora::ui
