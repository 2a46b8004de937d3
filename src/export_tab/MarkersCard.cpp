/*
 * Builds the markers card and keeps it in step with the shared ExportTabContext. The card holds no
 * marker data of its own: it turns table signals and button clicks into edits of the context's
 * state or model, and usually follows them with notifyStateChanged. Every change the context
 * reports runs refresh, which recomputes the visible markers, hands their rows, ticks and column
 * order to the table, and refills the two detail labels from the selected marker. The audio and
 * video cell clicks act only on range markers among the visible ones, while the action cell acts
 * on the row the table currently holds.
 */
#include "MarkersCard.h"

#include "ExportSettings.h"
#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "MarkerTableView.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "UserDefaults.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

namespace caddora::export_tab {

using exporting::NuendoMarker;

namespace {

// The picture files a marker may be given, as a file-panel filter.
QString videoFilter()
{
    // Only extensions that NuendoSuggest also lists as video enter the filter, in this fixed
    // order; if it listed just mov and mp4, the result would be "Video files (*.mov *.mp4)".
    QStringList patterns;
    for (const char *extension : {"mov", "mp4", "m4v", "mkv", "webm", "avi", "mxf"}) {
        if (exporting::NuendoSuggest::videoExtensions().contains(QLatin1String(extension)))
            patterns << QStringLiteral("*.") + QLatin1String(extension);
    }
    return QStringLiteral("Video files (") + patterns.join(u' ') + u')';
}

bool isRange(const std::optional<NuendoMarker> &marker)
{
    // An empty optional means the id was not found among the visible markers, and it counts as not
    // a range.
    return marker && marker->isRange();
}

// Ranks candidate WAVs for every range marker still without audio.
QCoro::Task<> findMissingAudio(ExportTabContext &context)
{
    // The output directory is searched before the model's search is awaited; the button's lambda
    // below discards the returned task.
    context.searchOutputDirForSuggestions();
    co_await context.model().findMissingAudio(context.engineLog());
}

} // namespace

// The table and both labels are created without a parent and are reparented when they are added to
// the content layout below.
MarkersCard::MarkersCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_table(new MarkerTableView)
    , m_detailVideo(detailLabel())
    , m_detailAudio(detailLabel())
{
    setObjectName(QStringLiteral("markersCard"));
    m_detailVideo->setObjectName(QStringLiteral("detailVideo"));
    m_detailAudio->setObjectName(QStringLiteral("detailAudio"));
    m_table->setObjectName(QStringLiteral("markerTable"));
    m_table->setMinimumHeight(200);
    // The detail of a selected marker runs to three lines (picture, head pip note, audio): their
    // height is kept whether or not a row is selected, so the buttons above stay where they are.
    m_detailAudio->setMinimumHeight(
        m_detailAudio->fontMetrics()
            .boundingRect(QRect(0, 0, 1000, 1000), Qt::TextWordWrap, QStringLiteral("1\n2\n3"))
            .height());
    m_detailAudio->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    // Each button is built with outlineButton, named so it can be looked up, and appended to the
    // row in call order; it is returned so that Clear can be kept.
    auto add = [&](const QString &title, const char *name, std::function<void()> action) {
        QPushButton *button = outlineButton(title, std::move(action));
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        return button;
    };
    // This replaces the current ticks rather than adding to them, so any tick on a marker that is
    // not visible is dropped.
    add(QStringLiteral("Select All"), "selectAll", [this] {
        QSet<QString> all;
        for (const NuendoMarker &marker : MarkerRows::visibleMarkers(m_context))
            all.insert(marker.id());
        setChecked(all);
    });
    add(QStringLiteral("De-Select All"), "deselectAll", [this] { setChecked({}); });
    add(QStringLiteral("Find Missing Audio"), "findMissingAudio",
        [this] { findMissingAudio(m_context); });
    // Clear does the same as De-Select All; the pointer is kept so that refresh can disable the
    // button while nothing is ticked.
    m_clear = add(QStringLiteral("Clear"), "clearTicks", [this] { setChecked({}); });
    add(QStringLiteral("Columns…"), "columns", [this] {
        // Setting showColumns and notifying is what makes the view open the columns sheet.
        m_context.state().showColumns = true;
        m_context.notifyStateChanged();
    });
    buttons->addStretch(1);

    content()->addWidget(microLabel(QStringLiteral("Range markers")));
    content()->addWidget(m_table, 1);
    content()->addLayout(buttons);
    content()->addWidget(m_detailVideo);
    content()->addWidget(m_detailAudio);

    connect(m_table, &MarkerTableView::toggled, this, &MarkersCard::toggle);
    connect(m_table, &MarkerTableView::selected, this, &MarkersCard::select);
    connect(m_table, &MarkerTableView::columnOrderChanged, this, &MarkersCard::storeColumnOrder);
    connect(m_table, &MarkerTableView::audioClicked, this, &MarkersCard::audioCellClicked);
    connect(m_table, &MarkerTableView::videoClicked, this, &MarkersCard::videoCellClicked);
    connect(m_table, &MarkerTableView::actionClicked, this, &MarkersCard::actionCellClicked);

    // followChanges reruns refresh on every context change; the direct call fills the card once
    // before any change arrives.
    m_context.followChanges(this, [this] { refresh(); });
    refresh();
}

void MarkersCard::refresh()
{
    const ExportViewState &state = m_context.state();
    const exporting::NprParseResult *result = m_context.parseResult();
    const QList<NuendoMarker> visible = MarkerRows::visibleMarkers(m_context);
    m_table->setContent(MarkerRows::displayRows(visible, m_context.model(), result),
                        state.checkedKeys, state.columnOrder);
    // The scroll reset happens once per project generation, and only after rows exist. A project
    // whose rows arrive late still starts at the top left, while later refreshes of the same
    // project keep the user's scroll position.
    if (!m_table->rows().isEmpty() && m_context.projectGeneration() != m_shownGeneration) {
        m_shownGeneration = m_context.projectGeneration();
        m_table->scrollToStart();
    }
    m_clear->setEnabled(!state.checkedKeys.isEmpty());
    const SelectedDetail detail =
        MarkerRows::selectedDetail(visible, state.selectedMarkerID, m_context.model(), result);
    m_detailVideo->setText(detail.video);
    m_detailAudio->setText(detail.audio);
}

void MarkersCard::toggle(const QString &id)
{
    QSet<QString> checked = m_context.state().checkedKeys;
    // remove reports whether the id was present: a ticked id is unticked, and any other id is
    // ticked.
    if (!checked.remove(id))
        checked.insert(id);
    setChecked(std::move(checked));
}

void MarkersCard::setChecked(QSet<QString> ids)
{
    m_context.state().checkedKeys = std::move(ids);
    m_context.notifyStateChanged();
}

void MarkersCard::select(const std::optional<QString> &id)
{
    // An unchanged selection returns early, so no notify reruns every follower's refresh.
    if (m_context.state().selectedMarkerID == id)
        return;
    m_context.state().selectedMarkerID = id;
    m_context.notifyStateChanged();
}

void MarkersCard::storeColumnOrder(const QStringList &ids)
{
    // The order goes both into the tab's state and into the user defaults under markerColumnOrder,
    // so it outlasts the session.
    m_context.state().columnOrder = ids;
    m_context.defaults().setValue(ExportKeys::markerColumnOrder, ids);
    m_context.notifyStateChanged();
}

void MarkersCard::audioCellClicked(const QString &id)
{
    // Ids that are not visible, or not ranges, are ignored.
    if (!isRange(MarkerRows::visibleMarker(MarkerRows::visibleMarkers(m_context), id)))
        return;
    // Setting audioPickMarkerID is what makes the view open the audio pick sheet for this marker;
    // suggestionMarkerID is set to the same id.
    m_context.state().suggestionMarkerID = id;
    m_context.state().audioPickMarkerID = id;
    m_context.notifyStateChanged();
}

void MarkersCard::videoCellClicked(const QString &id)
{
    if (!isRange(MarkerRows::visibleMarker(MarkerRows::visibleMarkers(m_context), id)))
        return;
    const std::optional<QString> chosen = m_context.chooseFile(
        window(), QStringLiteral("Choose the video file for this marker."), videoFilter());
    // A cancelled panel yields no value, and then nothing is attached or logged.
    if (!chosen)
        return;
    m_context.model().attachVideo(*chosen, id);
    // The log names only the file, not its full path.
    m_context.log(QStringLiteral("Attached video ") + QFileInfo(*chosen).fileName() +
                  QStringLiteral(" to marker ") + id + u'.');
}

void MarkersCard::actionCellClicked(const QString &id)
{
    // The table shows the rows of the latest change: the click acts on what it shows.
    for (const MarkerRow &row : m_table->rows()) {
        // The first row with this id decides; a row whose action is neither Use nor Clear does
        // nothing, and acceptSuggestion with 0 takes the first suggestion.
        if (row.id != id)
            continue;
        if (row.action == MarkerRows::useAction)
            m_context.model().acceptSuggestion(id, 0);
        else if (row.action == MarkerRows::clearAction)
            m_context.model().clearAttachment(id);
        return;
    }
}

} // namespace caddora::export_tab
