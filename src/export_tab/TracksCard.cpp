/*
 * Shows the project's tracks as list rows under an automatic row, with a name field and a status
 * line, and refresh redraws all three from the tab state and the model whenever the context
 * reports a change. A row click goes through chooseTrack and applyTrackSelection, Return in the
 * field through applyMasterTrackInput; both end in putInForce, which sets the model's preference,
 * saves it in the user defaults, logs it, announces the change and starts a new master-audio
 * match. m_filling keeps the selection changes refresh makes itself from counting as a choice, and
 * both apply paths do nothing while no project is open.
 */
#include "TracksCard.h"

#include "ExportSettings.h"
#include "ExportTabContext.h"
#include "NuendoExportModel.h"
#include "TextStyle.h"
#include "Theme.h"
#include "TrackChoice.h"
#include "UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace caddora::export_tab {

using exporting::NuendoTrack;
using ui::Caddora;

namespace {

// A row's choice: the track's name, none on the automatic row.
constexpr int trackRole = Qt::UserRole;

// The track name goes under trackRole; an invalid QVariant marks the automatic row and the "No
// tracks yet" row.
QListWidgetItem *row(const QString &text, const QColor &color, const QVariant &track)
{
    auto *item = new QListWidgetItem(text);
    QFont font;
    font.setPixelSize(12);
    item->setFont(font);
    item->setForeground(color);
    item->setData(trackRole, track);
    return item;
}

// Awaits the model's master-audio match, writing to the engine log.
QCoro::Task<> rematch(ExportTabContext &context)
{
    co_await context.model().resolveMasterAudioAsync(context.engineLog());
}

// The preference goes into force, is remembered and matched again.
void putInForce(ExportTabContext &context, const QString &preference)
{
    // The model takes the preference before notifyStateChanged, because refresh reads the status
    // from model().trackPreference().
    context.model().setTrackPreference(preference);
    context.defaults().setValue(ExportKeys::masterTrack, preference);
    context.log(TrackChoice::preferenceLogLine(preference));
    context.notifyStateChanged();
    // The match is started and not awaited, so putInForce returns while it may still be running.
    rematch(context);
}

} // namespace

TracksCard::TracksCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_list(new QListWidget)
    , m_name(new QLineEdit)
    , m_status(ui::TextStyle::wrappingLabel(QString(), 10, Caddora::muted()))
{
    setObjectName(QStringLiteral("tracksCard"));
    m_list->setObjectName(QStringLiteral("trackList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Middle elision keeps both the start and the end of a long track name in the narrow card.
    m_list->setTextElideMode(Qt::ElideMiddle);

    m_name->setObjectName(QStringLiteral("masterTrackName"));
    m_name->setPlaceholderText(QStringLiteral("e.g. print, mstr, master…"));
    ui::TextStyle::setFont(m_name, 12);
    m_status->setObjectName(QStringLiteral("masterTrackStatus"));
    ui::TextStyle::setFont(m_status, 10, QFont::DemiBold);
    QLabel *help = ui::TextStyle::wrappingLabel(
        QStringLiteral("Type a track name (partial ok — \"print\" finds \"Printmaster\") and "
                       "press Return. Remembered for next time."),
        9, Caddora::muted());

    auto *field = new QVBoxLayout;
    field->setContentsMargins(0, 6, 0, 0);
    field->setSpacing(4);
    field->addWidget(ui::TextStyle::label(QStringLiteral("Master track name"), 10, Caddora::muted(),
                                          QFont::Bold));
    field->addWidget(m_name);
    field->addWidget(m_status);
    field->addWidget(help);

    QLabel *caption = microLabel(QStringLiteral("Audio track (master source)"));
    caption->setWordWrap(true); // the narrow card fits it on two lines
    content()->addWidget(caption);
    content()->addWidget(m_list, 1);
    content()->addLayout(field);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &TracksCard::rowChosen);
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Only this card shows the typed name, and its field already does: nothing to redraw.
        m_context.updateStateQuietly(
            [&text](ExportViewState &state) { state.masterTrackInput = text; });
    });
    // Return reads the state's copy of the text, kept current by textEdited above.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { applyMasterTrackInput(m_context); });
    m_context.followChanges(this, [this] { refresh(); });
    refresh();
}

void TracksCard::refresh()
{
    const QList<NuendoTrack> tracks = TrackChoice::tracks(m_context.parseResult());
    // Clearing and refilling the list and selecting a row emit itemSelectionChanged; rowChosen
    // ignores them while this is set.
    m_filling = true;
    fillList(tracks);
    selectRow(m_context.state().selectedTrack);
    m_filling = false;
    // Writing only on a difference keeps the cursor where it is when a refresh comes while the
    // user types.
    if (m_name->text() != m_context.state().masterTrackInput)
        m_name->setText(m_context.state().masterTrackInput);
    const ColoredText status =
        TrackChoice::masterTrackStatus(m_context.model().trackPreference(), tracks);
    // The status may be green even when no row is selected, for a preference that only partly
    // matches track names.
    m_status->setText(ui::TextStyle::shownName(status.text)); // it names tracks
    ui::TextStyle::setTextColor(m_status, status.color);
}

// The rows are made again only when the project's tracks changed.
void TracksCard::fillList(const QList<NuendoTrack> &tracks)
{
    // The count check makes the first fill happen even for an empty track list, which equals the
    // empty m_shownTracks from the start.
    if (m_list->count() > 0 && tracks == m_shownTracks)
        return;
    m_shownTracks = tracks;
    m_list->clear();
    m_list->addItem(row(QStringLiteral("Auto — name match"), Caddora::muted(), QVariant()));
    for (const NuendoTrack &track : tracks) {
        m_list->addItem(row(ui::TextStyle::shownName(track.name) + QStringLiteral("  (") +
                                QString::number(track.count) + u')',
                            Caddora::ink(), track.name));
    }
    // The placeholder row is enabled but not selectable, so it can never become a choice.
    if (tracks.isEmpty()) {
        QListWidgetItem *none = row(QStringLiteral("No tracks yet"), Caddora::muted(), {});
        none->setFlags(Qt::ItemIsEnabled);
        m_list->addItem(none);
    }
}

// The automatic row stands for no track; a track no row shows leaves the list unselected.
void TracksCard::selectRow(const std::optional<QString> &track)
{
    for (int i = 0; i < m_list->count(); ++i) {
        const QVariant shown = m_list->item(i)->data(trackRole);
        // Row 0 matches no track; other rows compare the stored name exactly, letter case
        // included, and the placeholder's invalid data never matches.
        if ((i == 0 && !track) || (shown.isValid() && track == shown.toString())) {
            // Setting only on a difference spares a selection change when the right row is already
            // current.
            if (m_list->currentRow() != i)
                m_list->setCurrentRow(i);
            return;
        }
    }
    // A preference with no exact track, such as a partial name, leaves no row highlighted.
    m_list->clearSelection();
}

void TracksCard::rowChosen()
{
    // Selection changes made by refresh are not choices.
    if (m_filling)
        return;
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return;
    const QVariant track = chosen.first()->data(trackRole);
    // The automatic row's invalid data becomes no track.
    chooseTrack(m_context, track.isValid() ? std::optional(track.toString()) : std::nullopt);
}

void TracksCard::chooseTrack(ExportTabContext &context, const std::optional<QString> &track)
{
    ExportViewState &state = context.state();
    // Choosing the row already chosen does nothing, so it is neither logged nor matched again.
    if (state.selectedTrack == track)
        return;
    state.selectedTrack = track;
    // The automatic row leaves the typed name as it is.
    if (track)
        state.masterTrackInput = *track;
    context.notifyStateChanged();
    // The state is announced before the choice goes into force, so the list and field redraw even
    // without a project.
    applyTrackSelection(context);
}

void TracksCard::applyTrackSelection(ExportTabContext &context)
{
    // Without a project the choice stays in the state only; nothing reaches the model or the
    // defaults.
    if (!context.model().projectURL())
        return;
    // The automatic row puts an empty preference in force, which the log reads as auto.
    putInForce(context, context.state().selectedTrack.value_or(QString()));
}

void TracksCard::applyMasterTrackInput(ExportTabContext &context)
{
    if (!context.model().projectURL())
        return;
    const TrackChoice::TypedChoice choice = TrackChoice::typedChoice(
        context.state().masterTrackInput, TrackChoice::tracks(context.parseResult()));
    // The row follows the typed text: an exact track is highlighted, any other text clears the
    // selection on the refresh putInForce triggers.
    context.state().selectedTrack = choice.selectedTrack;
    putInForce(context, choice.preference);
}

} // namespace caddora::export_tab
