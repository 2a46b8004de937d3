#pragma once

#include <QFrame>

class QVBoxLayout;

namespace caddora::analysis_tab {

// The panel every card of the Analysis tab sits in: padded, on the card colour, with a rounded
// hairline border; its content is stacked top to bottom, leading-aligned, 14 apart.
class AnalysisCard : public QFrame
{
    Q_OBJECT
public:
    explicit AnalysisCard(QWidget *parent = nullptr);

    [[nodiscard]] QVBoxLayout *content() const { return m_content; }

private:
    QVBoxLayout *m_content;
};

} // namespace caddora::analysis_tab
