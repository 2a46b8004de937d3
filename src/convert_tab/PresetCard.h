#pragma once

#include "ConvertRunner.h"
#include "Preset.h"
#include "Symbol.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace caddora::ui {
class BusyIndicator;
class ElidedLabel;
}

namespace caddora::convert_tab {

class DropArea;

// One preset card of the Convert tab: header, dashed drop area with the card's items, the two
// file buttons and the footer. It keeps no state: render() shows what the tab hands it, and
// the buttons and pickers only ask the tab to act.
class PresetCard : public QFrame
{
    Q_OBJECT
public:
    // The eight cards, in the grid's order.
    enum class Kind {
        video,
        audio,
        normalise,
        truepeak,
        downmix,
        splitMono,
        combineMono,
        videoNormalise
    };
    static constexpr std::array<Kind, 8> allKinds{
        Kind::video,   Kind::audio,     Kind::normalise,   Kind::truepeak,
        Kind::downmix, Kind::splitMono, Kind::combineMono, Kind::videoNormalise};
    enum class Footer { summary, codecPicker, loudnessPicker, truePeakPicker };

    // What sets one card apart from the others.
    struct Look
    {
        ui::Symbol symbol;
        std::optional<QString> title; // none: the script's name
        QString dropTitle;
        QString hint;        // shown when the script has no hint of its own (always for video)
        bool usesScriptHint; // false for the video card
        Footer footer;
    };
    [[nodiscard]] static const Look &look(Kind kind);
    // "video" for the video card, whose CODEC choice may change; else the script's id.
    [[nodiscard]] static QString key(Kind kind, const core::Preset &preset);

    struct State
    {
        core::Preset preset;
        QList<convert::ConvertRunner::QueueItem> items;
        bool running = false;
        bool dropping = false;
        QList<core::Preset> choices;     // the rows of a CODEC or loudness picker
        std::optional<QString> chosenID; // the marked row; none marks no row
        int tpTarget = -1;
    };

    explicit PresetCard(Kind kind, QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const { return m_kind; }
    void render(const State &state);

    [[nodiscard]] QString title() const;
    [[nodiscard]] DropArea *dropArea() const { return m_dropArea; }

Q_SIGNALS:
    void chooseFilesRequested();
    void chooseFolderRequested();
    void clearRequested();
    // A CODEC or loudness row was chosen.
    void scriptChosen(const QString &presetID);
    void truePeakTargetChosen(int target);

private:
    void buildHeader(QVBoxLayout *column);
    void buildButtons(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    void renderFooter(const State &state);
    void renderChoices(const State &state);

    Kind m_kind;
    ui::ElidedLabel *m_title = nullptr;
    ui::BusyIndicator *m_progress = nullptr;
    QPushButton *m_clear = nullptr;
    DropArea *m_dropArea = nullptr;
    QComboBox *m_picker = nullptr;
    QLabel *m_appliedLine = nullptr;
    QLabel *m_summary = nullptr;
    QList<QString> m_choiceIDs;
};

} // namespace caddora::convert_tab
