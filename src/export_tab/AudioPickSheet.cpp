/*
 * Builds the modal dialog where the user settles the master WAV for one marker, plus the free
 * function that opens a file panel for the same choice. The constructor asks the context to call
 * render on every change it reports, so the body is rebuilt from the model and tab state each time
 * rather than patched. The first showEvent starts a search; its result lands in the model, whose
 * change triggers another render that swaps the loading row for the list. suggestionList draws one
 * row per stored suggestion, and each row's "Use" is bound to its index. Closing actions go
 * through closeSheet, which clears the tab's audioPickMarkerID before the dialog closes.
 */
#include "AudioPickSheet.h"

#include "ExportTabContext.h"
#include "MarkerRows.h"

#include "BusyIndicator.h"
#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace caddora::export_tab {

using exporting::AudioSuggestion;
using exporting::NuendoMarker;
using ui::Caddora;

namespace {

// Least size of the whole sheet; render subtracts 40 from each to allow for the 20-pixel margins
// on both sides of m_layout, so a body of 600 by 220 gives a sheet of 640 by 260.
constexpr int sheetMinWidth = 640;
constexpr int sheetMinHeight = 260;
// Bounds for the suggestion list's scroll area: its content height is clamped into this range, so
// a list of 90 pixels still gets 180 and one of 700 gets 560 and scrolls.
constexpr int listMinHeight = 180;
constexpr int listMaxHeight = 560;

// A styled label switched to the monospace face, so timecodes and durations in stacked rows keep
// their digits aligned.
QLabel *monoLabel(const QString &text, int pixelSize, const QColor &color,
                  QFont::Weight weight = QFont::Normal)
{
    QLabel *label = ui::TextStyle::label(text, pixelSize, color);
    ui::TextStyle::setMonospaceFont(label, pixelSize, weight);
    return label;
}

// A path on one line at its natural width, selectable, scrolled sideways without scroll bars.
QScrollArea *pathLine(const QString &text, int pixelSize, const QColor &color)
{
    QLabel *label = monoLabel(text, pixelSize, color);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setStyleSheet(QStringLiteral("background: transparent;"));
    area->setWidget(label);
    // The area's height is fixed to one line of the label, so with both bars off it scrolls only
    // sideways.
    area->setFixedHeight(label->sizeHint().height());
    return area;
}

// A missing start counts as 0 and a missing end as the start, so an open marker reads as zero
// length; an end before the start is clamped to 0. Start 1000 and end 4500 pass 3500 ms to
// formatDuration.
QString durationText(const NuendoMarker &marker)
{
    const qint64 start = marker.startMs.value_or(0);
    const qint64 end = marker.endMs.value_or(start);
    return exporting::NuendoSuggest::formatDuration(std::max<qint64>(end - start, 0));
}

// Confidence followed by the reasons joined with dots: 87 with reasons "a" and "b" gives "87% — a
// · b".
QString suggestionLine(const AudioSuggestion &suggestion)
{
    return QString::number(suggestion.confidencePct) + QStringLiteral("% — ") +
           suggestion.reasons.join(QStringLiteral(" · "));
}

} // namespace

// m_layout is created on the dialog and so becomes its layout; render supplies the body widget
// that goes into it.
AudioPickSheet::AudioPickSheet(ExportTabContext &context, QString markerID, QWidget *parent)
    : QDialog(parent)
    , m_context(context)
    , m_markerID(std::move(markerID))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("AudioPickSheet"));
    setWindowTitle(QStringLiteral("Audio suggestions"));
    setWindowModality(Qt::WindowModal);
    setStyleSheet(QStringLiteral("#AudioPickSheet { background: %1; }")
                      .arg(Caddora::css(Caddora::card())));
    m_layout->setContentsMargins(20, 20, 20, 20);
    // The sheet grows with its content (a list arriving after the search) and never gets smaller
    // than its least size.
    m_layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Every change the context reports rebuilds the body; render also runs once here, so the sheet
    // has a body before it is first shown.
    context.followChanges(this, [this] { render(); });
    render();
}

void AudioPickSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once per opening; a marker searched before shows its stored list at once.
    if (!m_searched) {
        m_searched = true;
        search();
    }
}

void AudioPickSheet::render()
{
    // The body is rebuilt whole; the old one may hold the button whose click led here.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // The new body has no parent until it is added to m_layout at the end of this method.
    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);

    exporting::NuendoExportModel &model = m_context.model();
    const exporting::NprParseResult *result = m_context.parseResult();
    // Visibility depends on showPageMarkers, so the marker may be missing from the visible list;
    // then no timing row is drawn and suggestionList passes no marker to timecodeLine.
    const QList<NuendoMarker> visible =
        MarkerRows::visibleMarkers(result, m_context.state().showPageMarkers);
    const std::optional<NuendoMarker> marker = MarkerRows::visibleMarker(visible, m_markerID);

    body->addWidget(ui::TextStyle::label(QStringLiteral("Audio suggestions"), 13, Caddora::ink(),
                                         QFont::Bold));
    QLabel *title = ui::TextStyle::label(MarkerRows::markerLabel(visible, m_markerID), 12,
                                         Caddora::ink(), QFont::DemiBold);
    title->setWordWrap(true);
    // The title is capped at two lines of its font, so a long marker label cannot push the rest of
    // the body down.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2);
    body->addWidget(title);
    if (marker) {
        auto *timing = new QHBoxLayout;
        timing->setSpacing(6);
        timing->addWidget(ui::TextStyle::label(QStringLiteral("⏱ Marker"), 11, Caddora::accentInk(),
                                               QFont::Bold));
        timing->addWidget(monoLabel(MarkerRows::markerStartTimecode(*marker, model.frameRate(),
                                                                    result) +
                                        QStringLiteral(" · ") + durationText(*marker),
                                    11, Caddora::accentInk(), QFont::DemiBold));
        timing->addStretch(1);
        body->addLayout(timing);
    }
    body->addWidget(ui::TextStyle::label(
        QStringLiteral("Nothing is applied yet — pick one, or go find the file yourself."), 11,
        Caddora::muted()));
    // The attached file is listed only when the model holds an audio source for this marker.
    if (const std::optional<QString> attached = model.audioSource(m_markerID))
        body->addWidget(pathLine(QStringLiteral("Attached: ") + ui::TextStyle::shownName(*attached),
                                 11, Caddora::ink()));

    // A running search takes precedence over any stored list; a missing or empty list shows the
    // hint; only a non-empty one gets the scrollable list, which takes the layout's stretch.
    if (model.suggestionLoading().contains(m_markerID)) {
        auto *loading = new QHBoxLayout;
        loading->setSpacing(8);
        loading->addWidget(new ui::BusyIndicator(12));
        loading->addWidget(ui::TextStyle::label(QStringLiteral("Searching for candidate WAVs…"),
                                                11, Caddora::muted()));
        loading->addStretch(1);
        body->addLayout(loading);
    } else if (model.suggestions().value(m_markerID).isEmpty()) {
        body->addWidget(ui::TextStyle::label(
            QStringLiteral("No suggestions — use Choose file… to browse."), 11, Caddora::muted()));
    } else {
        body->addWidget(suggestionList(), 1);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Each button is connected with this sheet as the context object, so the connection ends when
    // the sheet is destroyed.
    const auto addButton = [&](const QString &text, void (AudioPickSheet::*action)()) {
        QPushButton *button = ui::ButtonStyle::bordered(text, Caddora::ink());
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    };
    addButton(QStringLiteral("Choose file…"), &AudioPickSheet::chooseFile);
    addButton(QStringLiteral("Rescan"), &AudioPickSheet::rescan);
    addButton(QStringLiteral("Dismiss"), &AudioPickSheet::dismiss);
    buttons->addStretch(1);
    body->addLayout(buttons);
    body->addStretch(1);
    // The body's least size is the larger of its layout's own minimum and the sheet minimum less
    // the 40 pixels of margins; with SetMinimumSize on m_layout the dialog grows to fit.
    const QSize least = body->totalMinimumSize();
    m_body->setMinimumSize(std::max(sheetMinWidth - 40, least.width()),
                           std::max(sheetMinHeight - 40, least.height()));
    m_layout->addWidget(m_body);
    // A child added to an already visible dialog stays hidden until shown; before the first show
    // it appears along with the dialog.
    if (isVisible())
        m_body->show();
}

// Reads the model and tab state again rather than taking render's values; rows are built in the
// stored list's order, so each row's index is the one acceptSuggestion receives.
QWidget *AudioPickSheet::suggestionList()
{
    exporting::NuendoExportModel &model = m_context.model();
    const exporting::NprParseResult *result = m_context.parseResult();
    const QList<NuendoMarker> visible =
        MarkerRows::visibleMarkers(result, m_context.state().showPageMarkers);
    const std::optional<NuendoMarker> marker = MarkerRows::visibleMarker(visible, m_markerID);
    const QList<AudioSuggestion> suggestions = model.suggestions().value(m_markerID);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (qsizetype index = 0; index < suggestions.size(); ++index) {
        const AudioSuggestion &suggestion = suggestions.at(index);
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("suggestionRow"));
        // The first row is tinted with accentSoft at alpha 128 of 255, about half opacity; every
        // later row uses the plain background.
        const QColor fill = index == 0 ? QColor(Caddora::accentSoft().red(),
                                                Caddora::accentSoft().green(),
                                                Caddora::accentSoft().blue(), 128)
                                       : Caddora::bg();
        row->setStyleSheet(QStringLiteral("#suggestionRow { background: rgba(%1, %2, %3, %4);"
                                          " border-radius: 8px; }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(fill.alpha()));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(10);

        auto *left = new QVBoxLayout;
        left->setSpacing(2);
        // Middle elision keeps both the start and the extension of a long file name visible.
        auto *name = new ui::ElidedLabel(Qt::ElideMiddle);
        name->setFullText(ui::TextStyle::shownName(QFileInfo(suggestion.url).fileName()));
        name->setReadableMinimum(16);
        ui::TextStyle::setFont(name, 12, QFont::DemiBold);
        ui::TextStyle::setTextColor(name, Caddora::ink());
        left->addWidget(name);
        QLabel *reasons = ui::TextStyle::label(suggestionLine(suggestion), 10, Caddora::muted());
        reasons->setWordWrap(true);
        left->addWidget(reasons);
        // When the marker is not visible, timecodeLine gets a null marker.
        const ColoredText timecode = MarkerRows::timecodeLine(
            suggestion, marker ? &*marker : nullptr, model.frameRate(), result);
        left->addWidget(monoLabel(timecode.text, 10, timecode.color, QFont::DemiBold));
        left->addWidget(pathLine(ui::TextStyle::shownName(suggestion.url), 9, Caddora::muted()));
        layout->addLayout(left, 1);

        auto *right = new QVBoxLayout;
        right->setSpacing(4);
        right->addWidget(monoLabel(exporting::NuendoSuggest::formatDuration(suggestion.durationMs),
                                   10, Caddora::muted(), QFont::DemiBold),
                         0, Qt::AlignRight);
        QPushButton *use = ui::ButtonStyle::bordered(QStringLiteral("Use"), Caddora::ink());
        use->setObjectName(QStringLiteral("useSuggestion"));
        // The index is captured by value; a change in the model's list triggers a render that
        // rebuilds every row with fresh indices.
        connect(use, &QPushButton::clicked, this, [this, index] { this->use(index); });
        right->addWidget(use, 0, Qt::AlignRight);
        right->addStretch(1);
        layout->addLayout(right);
        rows->addWidget(row);
    }
    rows->addStretch(1);

    auto *area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(list);
    // The clamp runs on the list's hinted height before the area lays it out, so a short list does
    // not leave a tall empty area.
    area->setMinimumHeight(std::min(listMaxHeight, std::max(listMinHeight,
                                                            list->sizeHint().height())));
    area->setMaximumHeight(listMaxHeight);
    return area;
}

void AudioPickSheet::search()
{
    m_context.searchOutputDirForSuggestions();
    // The search belongs to the model: it lands its result even when the sheet has closed.
    m_context.model().suggestionsNow(m_markerID, m_context.engineLog());
}

// The suggestion at index is handed to the model before the sheet closes.
void AudioPickSheet::use(qsizetype index)
{
    m_context.model().acceptSuggestion(m_markerID, index);
    closeSheet();
}

// The parent, id and context are copied to locals first, so nothing after closeSheet reads the
// sheet's members; the panel opens on the sheet's parent, not on the closed sheet.
void AudioPickSheet::chooseFile()
{
    QWidget *panelParent = parentWidget();
    const QString id = m_markerID;
    ExportTabContext &context = m_context;
    closeSheet();
    pickAudioFile(context, id, panelParent);
}

// The stored list is dropped and the marker taken out of the dismissed set before the new search
// starts, so a dismissed marker can be searched again.
void AudioPickSheet::rescan()
{
    exporting::NuendoExportModel &model = m_context.model();
    model.removeSuggestion(m_markerID);
    QSet<QString> dismissed = model.dismissed();
    dismissed.remove(m_markerID);
    model.setDismissed(dismissed);
    search();
}

// The marker joins the dismissed set and loses its stored list before the sheet closes.
void AudioPickSheet::dismiss()
{
    exporting::NuendoExportModel &model = m_context.model();
    model.setDismissed(model.dismissed() + QSet<QString>{m_markerID});
    model.removeSuggestion(m_markerID);
    closeSheet();
}

// The state is cleared and announced before closing; close runs only when the sheet is visible,
// since use, dismiss and chooseFile are public and may be called on a sheet never shown.
void AudioPickSheet::closeSheet()
{
    m_context.state().audioPickMarkerID.reset();
    m_context.notifyStateChanged();
    if (isVisible())
        close();
}

// On success the log reads, for example, "Attached take.wav to marker M3.".
void pickAudioFile(ExportTabContext &context, const QString &markerID, QWidget *parent)
{
    const std::optional<QString> file =
        context.chooseFile(parent, QStringLiteral("Choose the master WAV for this marker."),
                           QStringLiteral("Audio files (*.wav *.aif *.aiff)"));
    if (!file)
        return;
    context.model().attach(*file, markerID);
    context.log(QStringLiteral("Attached ") + QFileInfo(*file).fileName() +
                QStringLiteral(" to marker ") + markerID + u'.');
}

} // namespace caddora::export_tab
