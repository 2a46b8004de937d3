/*
 * Implements one preset card. look() maps each Kind to a fixed row of a static table, and the
 * constructor builds the header, drop area, file buttons and one of four footer variants from that
 * row. render takes a State snapshot and pushes it into the widgets; renderFooter and
 * renderChoices fill the picker. User actions leave only as signals: Clear, the two file buttons,
 * and picker choices. A picker choice is translated into either a preset id or a true-peak target.
 */
#include "PresetCard.h"

#include "BusyIndicator.h"
#include "ButtonStyle.h"
#include "DropArea.h"
#include "ElidedLabel.h"
#include "ScriptSelection.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::convert_tab {

using convert::ConvertRunner;
using ui::Caddora;

namespace {

// The true-peak picker lists the targets −20 to 0 in order, so row i stands for lowestTarget + i:
// row 0 is −20, and row 20 is 0.
constexpr int lowestTarget = -20;
// How many characters of a card's title stay in view when its header is short of space.
constexpr int titleReadable = 12;

// Both nullopt and an empty string count as no text.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A true-peak row: "−20" … "−1", and "0".
QString targetRowText(int target)
{
    // The code negates the target to get digits without a sign, then prefixes the U+2212 minus
    // sign instead of a hyphen. For example, −3 gives "−3".
    return target == 0 ? QStringLiteral("0") : QChar(0x2212) + QString::number(-target);
}

} // namespace

const PresetCard::Look &PresetCard::look(Kind kind)
{
    using S = ui::Symbol;
    // The table is indexed by int(kind), so its rows must stay in the Kind enum's order. Each row
    // holds the symbol, a fixed title or none, the drop title, the fallback hint, usesScriptHint
    // and the footer variant. The static array is built on the first call only.
    static const Look looks[] = {
        {S::Film, QStringLiteral("VIDEO"), QStringLiteral("Drag and drop video files here"),
         QStringLiteral("mp4 · mov · m4v · mkv · avi · webm"), false, Footer::codecPicker},
        {S::Headphones, std::nullopt, QStringLiteral("Drag and drop any files with audio here"),
         QStringLiteral("any audio · converted locally"), true, Footer::summary},
        {S::Waveform, QStringLiteral("Normalize to LUFS"),
         QStringLiteral("Drag and drop WAV files here"), QStringLiteral("wav · normalized locally"),
         true, Footer::loudnessPicker},
        {S::Speedometer, QStringLiteral("True Peak Normalize"),
         QStringLiteral("Drag and drop WAV files here"), QStringLiteral("wav · normalized locally"),
         true, Footer::truePeakPicker},
        {S::Speakers, std::nullopt, QStringLiteral("Drag and drop 5.1 ZIP files here"),
         QStringLiteral("zip of 5.1 WAV stems · stereo downmix"), true, Footer::summary},
        {S::SplitTwo, std::nullopt, QStringLiteral("Drag and drop interleaved WAV files here"),
         QStringLiteral("wav · split locally"), true, Footer::summary},
        {S::Stack, std::nullopt, QStringLiteral("Drop any stem here (.L.wav, .R.wav …)"),
         QStringLiteral("wav · combined locally"), true, Footer::summary},
        {S::FilmStack, QStringLiteral("Video Normalize −14 LKFS"),
         QStringLiteral("Drag and drop video files here"),
         QStringLiteral("audio normalised · video passthrough"), true, Footer::summary},
    };
    return looks[int(kind)];
}

QString PresetCard::key(Kind kind, const core::Preset &preset)
{
    // The video card is keyed by a fixed word instead of its preset id, because that id changes
    // with the chosen codec.
    return kind == Kind::video ? QStringLiteral("video") : preset.id;
}

PresetCard::PresetCard(Kind kind, QWidget *parent)
    : QFrame(parent)
    , m_kind(kind)
{
    setAttribute(Qt::WA_StyledBackground);
    // Qt style sheets write a namespaced class with "--" in place of "::". Selecting by the class
    // limits the border and background to the card frame itself.
    setStyleSheet(
        QStringLiteral("caddora--convert_tab--PresetCard { background: %1; border: 1px solid %2;"
                       " border-radius: 10px; }")
            .arg(Caddora::css(Caddora::card()), Caddora::css(Caddora::line())));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    buildHeader(column);
    m_dropArea = new DropArea;
    // A stretch of 1 gives the drop area all spare height in the card.
    column->addWidget(m_dropArea, 1);
    buildButtons(column);
    buildFooter(column);
}

void PresetCard::buildHeader(QVBoxLayout *column)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(ui::symbolLabel(look(m_kind).symbol, Caddora::ink(), 13));
    // A long title gives way to the progress and Clear that come with the first file: the card
    // keeps its width, and the grid its columns.
    m_title = new ui::ElidedLabel(Qt::ElideRight);
    m_title->setObjectName(QStringLiteral("cardTitle"));
    ui::TextStyle::setFont(m_title, 13, QFont::Bold);
    ui::TextStyle::setTextColor(m_title, Caddora::ink());
    m_title->setReadableMinimum(titleReadable);
    header->addWidget(m_title);
    header->addStretch(1);
    m_progress = new ui::BusyIndicator(12);
    m_progress->setObjectName(QStringLiteral("cardProgress"));
    header->addWidget(m_progress);
    // render shows Clear only when the card has items and disables it while running.
    m_clear =
        ui::ButtonStyle::borderless(QStringLiteral("Clear"), Caddora::muted(), 10, QFont::Bold);
    m_clear->setObjectName(QStringLiteral("clearCard"));
    connect(m_clear, &QPushButton::clicked, this, &PresetCard::clearRequested);
    header->addWidget(m_clear);
    column->addLayout(header);
}

void PresetCard::buildButtons(QVBoxLayout *column)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton *files =
        ui::ButtonStyle::bordered(QStringLiteral("Choose Files"), Caddora::accent());
    files->setObjectName(QStringLiteral("chooseFiles"));
    connect(files, &QPushButton::clicked, this, &PresetCard::chooseFilesRequested);
    QPushButton *folder =
        ui::ButtonStyle::bordered(QStringLiteral("Choose Folder"), Caddora::accent());
    folder->setObjectName(QStringLiteral("chooseFolder"));
    connect(folder, &QPushButton::clicked, this, &PresetCard::chooseFolderRequested);
    row->addWidget(files);
    row->addWidget(folder);
    row->addStretch(1);
    column->addLayout(row);
}

void PresetCard::buildFooter(QVBoxLayout *column)
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("footer"));
    // Every footer variant gets at least this height, so summary footers and picker footers take
    // the same room.
    footer->setMinimumHeight(78);
    auto *lines = new QVBoxLayout(footer);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);

    const Footer kind = look(m_kind).footer;
    // The three picker variants get a caption and a combo box. Summary footers have neither, so
    // m_picker stays null for them.
    if (kind != Footer::summary) {
        const bool codec = kind == Footer::codecPicker;
        lines->addWidget(ui::TextStyle::caption(
            codec ? QStringLiteral("CODEC") : QStringLiteral("TARGET"), 10, 1.5));
        m_picker = new QComboBox;
        m_picker->setObjectName(QStringLiteral("picker"));
        ui::TextStyle::setFont(m_picker, 11);
        m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        lines->addWidget(m_picker);
        // activated fires only on a user choice, not when render calls setCurrentIndex, so
        // redrawing does not emit these signals. A true-peak row maps to a target by its index.
        // Any other index is bounds-checked against m_choiceIDs before its id is sent.
        connect(m_picker, &QComboBox::activated, this, [this](int index) {
            if (look(m_kind).footer == Footer::truePeakPicker)
                Q_EMIT truePeakTargetChosen(lowestTarget + index);
            else if (index >= 0 && index < m_choiceIDs.size())
                Q_EMIT scriptChosen(m_choiceIDs.at(index));
        });
    }
    const auto text = [&](const QString &line) {
        lines->addWidget(ui::TextStyle::wrappingLabel(line, 10, Caddora::muted()));
    };
    if (kind == Footer::codecPicker)
        text(QStringLiteral("applied to every video"));
    if (kind == Footer::loudnessPicker)
        text(QStringLiteral("always with a −1 dBTP limiter"));
    if (kind == Footer::truePeakPicker) {
        // Each row stores its target as item data, so renderFooter can find the row with findData.
        for (int target = lowestTarget; target <= 0; ++target)
            m_picker->addItem(targetRowText(target), target);
        text(QStringLiteral("no limiter — pure gain to the chosen ceiling"));
        // The true-peak card gets an applied line instead of a summary. m_summary stays null for
        // it, which is why renderFooter returns early when m_appliedLine exists.
        m_appliedLine = ui::TextStyle::wrappingLabel({}, 10, Caddora::muted());
        m_appliedLine->setObjectName(QStringLiteral("appliedLine"));
        lines->addWidget(m_appliedLine);
    } else {
        m_summary = ui::TextStyle::wrappingLabel({}, 10, Caddora::muted());
        m_summary->setObjectName(QStringLiteral("summary"));
        lines->addWidget(m_summary);
    }
    lines->addStretch(1); // the lines stay at the top of the footer's least height
    column->addWidget(footer);
}

QString PresetCard::title() const
{
    return m_title->fullText();
}

void PresetCard::render(const State &state)
{
    const Look &cardLook = look(m_kind);
    // A title from the Look wins over the preset's name.
    m_title->setFullText(cardLook.title.value_or(state.preset.name));
    // The preset's own hint replaces the Look's hint only for cards that use script hints, and
    // only when that hint is non-empty.
    const bool ownHint = cardLook.usesScriptHint && hasText(state.preset.hint);
    m_dropArea->render(cardLook.dropTitle, ownHint ? *state.preset.hint : cardLook.hint,
                       state.items, state.dropping);
    // The spinner shows only while a run is going on and this card still has a pending item.
    const bool pending = std::any_of(state.items.cbegin(), state.items.cend(),
                                     [](const auto &item) { return item.isPending(); });
    m_progress->setVisible(state.running && pending);
    m_clear->setVisible(!state.items.isEmpty());
    // Clear stays visible while running but cannot be pressed.
    m_clear->setEnabled(!state.running);
    renderFooter(state);
}

void PresetCard::renderFooter(const State &state)
{
    if (m_appliedLine) {
        // A target outside −20…0 gives findData −1, which marks no row.
        m_picker->setCurrentIndex(m_picker->findData(state.tpTarget));
        m_appliedLine->setText(ScriptSelection::tpAppliedLabel(state.tpTarget) +
                               QStringLiteral(" dBTP · no limiter · source format preserved"));
        return;
    }
    if (m_picker)
        renderChoices(state);
    const bool summary = hasText(state.preset.summary);
    m_summary->setVisible(summary);
    m_summary->setText(summary ? *state.preset.summary : QString());
}

void PresetCard::renderChoices(const State &state)
{
    // The wanted ids and names are compared with what the combo box shows, so an unchanged list
    // leaves its items untouched. Only a difference in ids or names triggers clear and refill.
    QList<QString> ids;
    QStringList names;
    for (const core::Preset &choice : state.choices) {
        ids << choice.id;
        names << choice.name;
    }
    QStringList shownNames;
    for (int i = 0; i < m_picker->count(); ++i)
        shownNames << m_picker->itemText(i);
    if (ids != m_choiceIDs || names != shownNames) {
        m_picker->clear();
        m_picker->addItems(names);
        m_choiceIDs = ids;
    }
    // With no chosenID, or an id not among the choices, the index is −1 and no row is marked.
    m_picker->setCurrentIndex(state.chosenID ? int(m_choiceIDs.indexOf(*state.chosenID)) : -1);
}

} // namespace caddora::convert_tab
