#pragma once

#include "Card.h"

#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace caddora::export_tab {

// The Export tab's card: its content stacked leading-aligned 10 apart, padded 16, on the card
// colour with a rounded hairline border. Add the content to content().
class ExportCard : public ui::Card
{
    Q_OBJECT
public:
    explicit ExportCard(QWidget *parent = nullptr);
};

// A card's small heading: capitals, 10 bold, muted, spaced 1.5.
[[nodiscard]] QLabel *microLabel(const QString &text);
// A detail line: 11 muted in the fixed-width font, wrapping, selectable with the mouse.
[[nodiscard]] QLabel *detailLabel();
// A small framed button: 12 bold ink on the card colour, a hairline rounded border; a click
// calls the action.
[[nodiscard]] QPushButton *outlineButton(const QString &title, std::function<void()> action);

} // namespace caddora::export_tab
