#include "MarkersCard.h"

#include "ExportSettings.h"
#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "MarkerTableView.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::export_tab {

using exporting::NuendoMarker;
using ui::Caddora;

namespace {

QLabel *detailLabel(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    label->setFont(mono);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui::TextStyle::setTextColor(label, Caddora::muted());
    return label;
}

// The picture files a marker may be given, as a file-panel filter.
QString videoFilter()
{
    QStringList patterns;
    for (const char *extension : {"mov", "mp4", "m4v", "mkv", "webm", "avi", "mxf"}) {
        if (exporting::NuendoSuggest::videoExtensions().contains(QLatin1String(extension)))
            patterns << QStringLiteral("*.") + QLatin1String(extension);
    }
    return QStringLiteral("Video files (") + patterns.join(u' ') + u')';
}

bool isRange(const std::optional<NuendoMarker> &marker)
{
    return marker && marker->type == MarkerRows::rangeType;
}

} // namespace

MarkersCard::MarkersCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_table(new MarkerTableView)
    , m_detailVideo(detailLabel(QStringLiteral("detailVideo")))
    , m_detailAudio(detailLabel(QStringLiteral("detailAudio")))
{
    setObjectName(QStringLiteral("markersCard"));
    m_table->setObjectName(QStringLiteral("markerTable"));
    m_table->setMinimumHeight(200);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(8);
    auto add = [&](const QString &title, const char *name, std::function<void()> action) {
        QPushButton *button = outlineButton(title, std::move(action));
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        return button;
    };
    add(QStringLiteral("Select All"), "selectAll", [this] {
        QSet<QString> all;
        for (const NuendoMarker &marker : MarkerRows::visibleMarkers(m_context))
            all.insert(marker.id());
        setChecked(all);
    });
    add(QStringLiteral("De-Select All"), "deselectAll", [this] { setChecked({}); });
    add(QStringLiteral("Find Missing Audio"), "findMissingAudio",
        [this] { findMissingAudio(m_context); });
    m_clear = add(QStringLiteral("Clear"), "clearTicks", [this] { setChecked({}); });
    add(QStringLiteral("Columns…"), "columns", [this] {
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
    m_clear->setEnabled(!state.checkedKeys.isEmpty());
    const SelectedDetail detail =
        MarkerRows::selectedDetail(visible, state.selectedMarkerID, m_context.model(), result);
    m_detailVideo->setText(detail.video);
    m_detailAudio->setText(detail.audio);
    m_detailAudio->setVisible(!detail.audio.isEmpty());
}

void MarkersCard::toggle(const QString &id)
{
    QSet<QString> checked = m_context.state().checkedKeys;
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
    if (m_context.state().selectedMarkerID == id)
        return;
    m_context.state().selectedMarkerID = id;
    m_context.notifyStateChanged();
}

void MarkersCard::storeColumnOrder(const QStringList &ids)
{
    m_context.state().columnOrder = ids;
    m_context.defaults().setValue(ExportKeys::markerColumnOrder, ids);
    m_context.notifyStateChanged();
}

void MarkersCard::audioCellClicked(const QString &id)
{
    if (!isRange(MarkerRows::visibleMarker(MarkerRows::visibleMarkers(m_context), id)))
        return;
    m_context.state().suggestionMarkerID = id;
    m_context.state().audioPickMarkerID = id;
    m_context.notifyStateChanged();
}

void MarkersCard::videoCellClicked(const QString &id)
{
    if (!isRange(MarkerRows::visibleMarker(MarkerRows::visibleMarkers(m_context), id)))
        return;
    const auto &openFile = m_context.choosers().openFile;
    const std::optional<QString> chosen =
        openFile ? openFile(window(), QStringLiteral("Choose the video file for this marker."),
                            videoFilter())
                 : std::nullopt;
    if (!chosen || chosen->isEmpty())
        return;
    m_context.model().attachVideo(*chosen, id);
    m_context.log(QStringLiteral("Attached video ") + QFileInfo(*chosen).fileName() +
                  QStringLiteral(" to marker ") + id + u'.');
}

void MarkersCard::actionCellClicked(const QString &id)
{
    for (const MarkerRow &row : MarkerRows::displayRows(m_context)) {
        if (row.id != id)
            continue;
        if (row.action == MarkerRows::useAction)
            m_context.model().acceptSuggestion(id, 0);
        else if (row.action == MarkerRows::clearAction)
            m_context.model().clearAttachment(id);
        return;
    }
}

QCoro::Task<> MarkersCard::findMissingAudio(ExportTabContext &context)
{
    const std::optional<QString> outputDir = context.state().outputDir;
    context.model().setSuggestionExtraDirs(outputDir ? QStringList{*outputDir} : QStringList());
    QPointer<ExportTabContext> self(&context);
    const exporting::NuendoExportModel::Log log = [self](const QString &line) {
        if (self)
            self->log(line);
    };
    co_await context.model().findMissingAudio(log);
}

} // namespace caddora::export_tab
