/*
 * Shows the analysis tab: a scrolling column holding the sign-in hint, the drop card and then one
 * item card per runner item, with a status bar below. Drops, the file and folder panels and the
 * "autoAnalyze" launch switch all end in enqueue. enqueue gives local paths to the runner and
 * starts a run only when the store is connected and the runner is idle. The runner's and the
 * store's changed signals both call render. render switches between the hint and the drop card,
 * matches the item cards to the runner's items by id and in order, and refreshes the status bar.
 * The two coroutines hold a QPointer to the view because it may be destroyed while they wait.
 */
#include "AnalysisView.h"

#include "APIClient.h"
#include "APIError.h"
#include "AnalysisDropZone.h"
#include "AnalysisItemCard.h"
#include "AppVersion.h"
#include "BuildConfig.h"
#include "BusyIndicator.h"
#include "ButtonStyle.h"
#include "Card.h"
#include "Divider.h"
#include "ElidedLabel.h"
#include "ErrorText.h"
#include "FileChooser.h"
#include "FileError.h"
#include "ScrollingPage.h"
#include "SessionStore.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace caddora::analysis_tab {

using analysis::AnalysisRunner;
using core::ConnectionState;
using ui::Caddora;

namespace {

// Every audio type the system knows, as a file filter.
QString audioFilter()
{
    // Collects the glob patterns of every MIME type named audio/…. A pattern that several types
    // share appears once after removeDuplicates, and the result reads like "Audio (*.a *.b)".
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(u"audio/"))
            patterns += type.globPatterns();
    }
    patterns.removeDuplicates();
    return QStringLiteral("Audio (%1)").arg(patterns.join(u' '));
}

// The default panels the constructor installs; setDialogs swaps all three at once, so every user
// action below goes through m_dialogs and never calls a panel directly.
AnalysisView::Dialogs fileDialogs()
{
    return {
        [](QWidget *parent) {
            return ui::FileChooser::chooseFiles(
                parent, QStringLiteral("Choose audio files to analyse on the Caddora VPS."),
                audioFilter());
        },
        [](QWidget *parent) {
            return ui::FileChooser::chooseFolder(
                parent,
                QStringLiteral(
                    "Choose a folder — audio files inside it (including subfolders) are queued."));
        },
        [](QWidget *parent, const QString &proposedPath) -> std::optional<QString> {
            // A modal save panel; cancelling, or accepting with no selection, both give nullopt,
            // which saveReport treats as "do nothing".
            QFileDialog dialog(parent, QStringLiteral("Save the analysis report."));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilter(QStringLiteral("Plain text (*.txt)"));
            dialog.setDefaultSuffix(QStringLiteral("txt"));
            dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
            // The proposed path is split so the panel opens in its folder with its name filled in:
            // "/music/song_report.txt" opens /music with "song_report.txt" selected.
            dialog.setDirectory(QFileInfo(proposedPath).absolutePath());
            dialog.selectFile(QFileInfo(proposedPath).fileName());
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return std::nullopt;
            return dialog.selectedFiles().front();
        },
    };
}

} // namespace

// m_dialogs starts with the real panels; tests replace them afterwards through setDialogs.
AnalysisView::AnalysisView(core::SessionStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_dialogs(fileDialogs())
{
    setObjectName(QStringLiteral("AnalysisView"));
    // Without WA_StyledBackground a plain QWidget does not paint the stylesheet background, so the
    // #AnalysisView rule would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#AnalysisView { background: %1; }").arg(Caddora::css(Caddora::bg())));

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("cards"));
    // m_column is kept because renderItems inserts and removes item cards in this layout after
    // construction.
    column->setMaximumWidth(980);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    m_signInHint = buildSignInHint();
    m_dropCard = buildDropCard();
    m_column->addWidget(m_signInHint);
    m_column->addWidget(m_dropCard);
    // The stretch stays last; item cards are inserted right after the drop card, so they always
    // sit above it and the column keeps its content at the top.
    m_column->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(
        ui::scrollingPage(column, Qt::ScrollBarAlwaysOff, ui::ColumnPlacement::leading), 1);
    layout->addWidget(ui::divider());
    layout->addWidget(buildStatusBar());

    // Both sources of change redraw the whole tab; render reads everything afresh, so the order of
    // the two signals does not matter.
    connect(&m_runner, &AnalysisRunner::changed, this, &AnalysisView::render);
    connect(&m_store, &core::SessionStore::changed, this, &AnalysisView::render);
    // Drops are refused until the main window marks this tab as selected; the first render then
    // sets the hint, drop card and status bar before anything has changed.
    setActive(false);
    render();
}

AnalysisView::~AnalysisView() = default;

QWidget *AnalysisView::buildSignInHint()
{
    auto *card = new ui::Card;
    card->setObjectName(QStringLiteral("signInHint"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(ui::symbolLabel(ui::Symbol::PersonQuestion, Caddora::accent(), 16,
                                   ui::SymbolWeight::heavy));
    QLabel *text =
        ui::TextStyle::label(QStringLiteral("Sign in with your client key from the top-right "
                                            "connection menu to analyse audio files."),
                             12, Caddora::muted());
    text->setWordWrap(true);
    row->addWidget(text, 1);
    card->content()->addLayout(row);
    return card;
}

QWidget *AnalysisView::buildDropCard()
{
    auto *card = new ui::Card;
    card->setObjectName(QStringLiteral("dropCard"));

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(
        ui::symbolLabel(ui::Symbol::Waveform, Caddora::ink(), 14, ui::SymbolWeight::heavy));
    header->addWidget(
        ui::TextStyle::label(QStringLiteral("AUDIO ANALYSIS"), 13, Caddora::ink(), QFont::Bold));
    header->addStretch(1);
    // The spinner, the Clear button and the Stop button are kept as members because render shows,
    // hides and enables them on every change.
    m_spinner = new ui::BusyIndicator(12);
    header->addWidget(m_spinner);
    m_clearAll =
        ui::ButtonStyle::borderless(QStringLiteral("Clear"), Caddora::muted(), 10, QFont::Bold);
    m_clearAll->setObjectName(QStringLiteral("clearFinished"));
    // Clear goes straight to the runner; its changed signal then makes render remove the cleared
    // cards.
    connect(m_clearAll, &QPushButton::clicked, &m_runner, &AnalysisRunner::clear);
    header->addWidget(m_clearAll);
    card->content()->addLayout(header);

    m_dropZone = new AnalysisDropZone;
    connect(m_dropZone, &AnalysisDropZone::dropped, this, &AnalysisView::enqueue);
    card->content()->addWidget(m_dropZone);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    QPushButton *files =
        ui::ButtonStyle::bordered(QStringLiteral("Choose Files"), Caddora::accent());
    files->setObjectName(QStringLiteral("chooseFiles"));
    connect(files, &QPushButton::clicked, this, &AnalysisView::chooseFiles);
    QPushButton *folder =
        ui::ButtonStyle::bordered(QStringLiteral("Choose Folder"), Caddora::accent());
    folder->setObjectName(QStringLiteral("chooseFolder"));
    connect(folder, &QPushButton::clicked, this, &AnalysisView::chooseFolder);
    m_stop = ui::ButtonStyle::bordered(QStringLiteral("Stop"), Caddora::errRed());
    m_stop->setObjectName(QStringLiteral("stop"));
    // Stop is wired straight to the runner's cancel, with no confirmation step in between.
    connect(m_stop, &QPushButton::clicked, &m_runner, &AnalysisRunner::cancel);
    buttons->addWidget(files);
    buttons->addWidget(folder);
    buttons->addWidget(m_stop);
    buttons->addStretch(1);
    card->content()->addLayout(buttons);
    return card;
}

QWidget *AnalysisView::buildStatusBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#statusBar { background: %1; }").arg(Caddora::css(Caddora::card())));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(8);

    m_connectionDot = new QLabel;
    // Fixed at 7×7 so that the 3px border radius set in renderStatusBar draws it as a round dot.
    m_connectionDot->setFixedSize(7, 7);
    m_connectionLabel = ui::TextStyle::label({}, 10, Caddora::muted(), QFont::DemiBold);
    m_connectionLabel->setObjectName(QStringLiteral("connectionLabel"));
    m_statusText = new ui::ElidedLabel(Qt::ElideRight);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    ui::TextStyle::setMonospaceFont(m_statusText, 11);
    ui::TextStyle::setTextColor(m_statusText, Caddora::muted());
    // Ignored horizontally lets a long status line be elided instead of widening the bar and the
    // window.
    m_statusText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_analysedCount = ui::TextStyle::label({}, 10, Caddora::disabled());
    m_analysedCount->setObjectName(QStringLiteral("analysedCount"));
    QPushButton *preferences =
        ui::ButtonStyle::borderless(QStringLiteral("Preferences"), Caddora::muted(), 10);
    preferences->setObjectName(QStringLiteral("preferences"));
    // The preferences action is optional; with no callback set, clicking does nothing.
    connect(preferences, &QPushButton::clicked, this, [this] {
        if (m_openPreferences)
            m_openPreferences();
    });
    const QString version =
        QStringLiteral("· ") + QString::fromUtf8(build::appName) + u' ' + ui::AppVersion::version();

    row->addWidget(m_connectionDot);
    row->addWidget(m_connectionLabel);
    row->addWidget(m_statusText, 1);
    row->addWidget(m_analysedCount);
    row->addWidget(preferences);
    row->addWidget(ui::TextStyle::label(version, 10, Caddora::disabled()));
    return bar;
}

// The flag is only stored for isActive; the drop zone is what actually accepts or refuses drops.
void AnalysisView::setActive(bool active)
{
    m_isActive = active;
    m_dropZone->setActive(active);
}

void AnalysisView::setSessionWait(std::chrono::milliseconds step, int attempts)
{
    m_sessionWaitStep = step;
    m_sessionWaitAttempts = attempts;
}

// URLs that are not local files are dropped silently, so a drag of web links queues nothing.
// hasPending avoids starting a run when nothing new was queued. While signed out the paths are
// still queued, but no run is started here.
void AnalysisView::enqueue(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    m_runner.queue(paths);
    if (m_store.state().isConnected() && !m_runner.isRunning() && m_runner.hasPending())
        m_runner.run(m_store);
}

// An empty list means the panel was cancelled, so nothing is queued.
void AnalysisView::chooseFiles()
{
    const QList<QUrl> urls = m_dialogs.chooseFiles(this);
    if (!urls.isEmpty())
        enqueue(urls);
}

void AnalysisView::chooseFolder()
{
    if (const std::optional<QUrl> folder = m_dialogs.chooseFolder(this))
        enqueue({*folder});
}

// QSet::remove returns whether the id was there, so one lookup both collapses an open card and,
// failing that, opens a closed one. render is called here because the runner emits nothing for
// this.
void AnalysisView::toggle(const QUuid &itemID)
{
    if (!m_expanded.remove(itemID))
        m_expanded.insert(itemID);
    render();
}

// Unlike enqueue this does not check hasPending; the retried item is expected to be pending again
// after runner.retry.
void AnalysisView::retry(const AnalysisRunner::Item &item)
{
    m_runner.retry(item);
    if (m_store.state().isConnected() && !m_runner.isRunning())
        m_runner.run(m_store);
}

// Without a job id there is no report on the server to fetch. The proposed name keeps everything
// before the last dot: "/music/live.take2.wav" becomes "/music/live.take2_report.txt". download is
// started and not awaited.
void AnalysisView::saveReport(const AnalysisRunner::Item &item)
{
    if (!item.jobID)
        return;
    const QFileInfo input(item.input);
    const QString proposed =
        input.absolutePath() + u'/' + input.completeBaseName() + QStringLiteral("_report.txt");
    const std::optional<QString> location = m_dialogs.saveReport(this, proposed);
    if (!location || location->isEmpty())
        return;
    download(*item.jobID, *location);
}

// jobID and location are taken by value because the coroutine outlives the caller's arguments.
// Every failure, including a missing session, ends as a status line rather than an exception.
QCoro::Task<> AnalysisView::download(QString jobID, QString location)
{
    QPointer<AnalysisView> self(this);
    QString outcome;
    try {
        const auto &session = m_store.session();
        if (!session)
            throw core::APIError::noData();
        const QByteArray report =
            co_await core::APIClient::downloadReport(jobID, session->accessToken);
        // The view may have been destroyed during the download; without this check the code below
        // would use freed members.
        if (!self)
            co_return;
        // QSaveFile writes to a temporary file and replaces the target only on commit. A failed
        // open, a short write or a failed commit each throw, so a partial report never replaces an
        // existing file.
        QSaveFile file(location);
        if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() ||
            !file.commit())
            throw core::FileError::from(file);
        outcome = QStringLiteral("Report saved → ") + QFileInfo(location).fileName();
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        outcome = QStringLiteral("Could not save report: ") + core::errorMessage(error);
    }
    // The runner holds the status line; statusText prefers it over the default hints, and the
    // runner's change drives the redraw.
    m_runner.setStatusLine(outcome);
}

// With a non-blank "connectKey" setting, sign-in is started with that key. "autoAnalyze" is a
// comma-separated list of paths where empty pieces are skipped, so "a.wav,,b.wav" gives two URLs.
// analyzeWhenConnected is started and not awaited.
void AnalysisView::appear()
{
    const core::UserDefaults &defaults = core::UserDefaults::standard();
    if (const std::optional<QString> key = defaults.nonBlankString(QStringLiteral("connectKey")))
        m_store.connect(*key);
    const std::optional<QString> files = defaults.nonBlankString(QStringLiteral("autoAnalyze"));
    if (!files)
        return;
    QList<QUrl> urls;
    for (const QString &piece : files->split(u',', Qt::SkipEmptyParts))
        urls.append(QUrl::fromLocalFile(piece));
    analyzeWhenConnected(urls);
}

// Polls the connection at most m_sessionWaitAttempts times, m_sessionWaitStep apart: with the
// defaults 100 × 200 ms, up to 20 s. It stops early once connected. If the session never arrives,
// the URLs are discarded; with zero attempts the connection is checked only once.
QCoro::Task<> AnalysisView::analyzeWhenConnected(QList<QUrl> urls)
{
    QPointer<AnalysisView> self(this);
    QTimer timer;
    timer.setSingleShot(true);
    for (int attempt = 0; attempt < m_sessionWaitAttempts && !m_store.state().isConnected();
         ++attempt) {
        // The single-shot timer is restarted for each attempt; it is a local, so it is destroyed
        // if the view goes away during the wait.
        timer.start(m_sessionWaitStep);
        co_await timer;
        if (!self)
            co_return;
    }
    if (m_store.state().isConnected())
        enqueue(urls);
}

// A status line set by the runner or by download takes precedence; only without one does the text
// depend on the connection.
QString AnalysisView::statusText() const
{
    if (!m_runner.statusLine().isEmpty())
        return m_runner.statusLine();
    return m_store.state().isConnected()
               ? QStringLiteral("Drop audio files to analyse them on the VPS.")
               : QStringLiteral("Sign in from the top-right connection menu to start.");
}

// Every kind returns inside the switch; the empty text after it is only reached by a value outside
// the enumeration.
QString AnalysisView::connectionLabel(const ConnectionState &state)
{
    switch (state.kind()) {
    case ConnectionState::Kind::Connected:
        return QStringLiteral("Connected");
    case ConnectionState::Kind::Connecting:
        return QStringLiteral("Connecting…");
    case ConnectionState::Kind::Disconnected:
        return QStringLiteral("Offline");
    case ConnectionState::Kind::Failed:
        return QStringLiteral("Sign-in failed");
    }
    return {};
}

QColor AnalysisView::connectionColor(const ConnectionState &state)
{
    switch (state.kind()) {
    case ConnectionState::Kind::Connected:
        return Caddora::okTeal();
    case ConnectionState::Kind::Connecting:
        return Caddora::accent();
    case ConnectionState::Kind::Disconnected:
        return Caddora::muted();
    case ConnectionState::Kind::Failed:
        return Caddora::errRed();
    }
    // The same fallback as in connectionLabel, here the neutral colour used for Offline.
    return Caddora::muted();
}

// The sign-in hint and the drop card are never shown together. Clear appears once any item has a
// succeeded value and stays disabled during a run, so finished items cannot be cleared while one
// is running.
void AnalysisView::render()
{
    const bool connected = m_store.state().isConnected();
    m_signInHint->setVisible(!connected);
    m_dropCard->setVisible(connected);
    const bool running = m_runner.isRunning();
    m_spinner->setVisible(running);
    const auto &items = m_runner.items();
    m_clearAll->setVisible(std::any_of(
        items.begin(), items.end(), [](const auto &item) { return item.succeeded.has_value(); }));
    m_clearAll->setEnabled(!running);
    m_stop->setVisible(running);
    renderItems();
    renderStatusBar();
}

// Cards whose item has left the runner are removed first. hide() makes them vanish now, because
// deleteLater only frees them once control returns to the event loop. erase returns the next
// iterator, so the loop stays valid while removing.
void AnalysisView::renderItems()
{
    const auto &items = m_runner.items();
    QSet<QUuid> present;
    for (const AnalysisRunner::Item &item : items)
        present.insert(item.id);
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        m_column->removeWidget(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
    // The cards follow the drop card in the runner's order.
    int position = m_column->indexOf(m_dropCard) + 1;
    for (const AnalysisRunner::Item &item : items) {
        AnalysisItemCard *card = cardFor(item);
        if (m_column->indexOf(card) != position) {
            m_column->removeWidget(card);
            m_column->insertWidget(position, card);
        }
        // Every card gets the item's current state, whether it is open, and whether a run is in
        // progress; the card itself works out what changed.
        card->render(item, m_expanded.contains(item.id), m_runner.isRunning());
        ++position;
    }
}

// Cards are reused by item id, so a card keeps its widgets across redraws. A new card has no
// parent until renderItems inserts it into the column.
AnalysisItemCard *AnalysisView::cardFor(const AnalysisRunner::Item &item)
{
    if (AnalysisItemCard *card = m_cards.value(item.id))
        return card;
    auto *card = new AnalysisItemCard;
    const QUuid id = item.id;
    // Actions look the item up afresh: the card's copy may be older than the runner's.
    connect(card, &AnalysisItemCard::toggleRequested, this, [this, id] { toggle(id); });
    connect(card, &AnalysisItemCard::saveRequested, this, [this, id] {
        if (const auto *item = itemByID(id))
            saveReport(*item);
    });
    connect(card, &AnalysisItemCard::retryRequested, this, [this, id] {
        if (const auto *item = itemByID(id))
            retry(*item);
    });
    connect(card, &AnalysisItemCard::clearRequested, this, [this, id] {
        if (const auto *item = itemByID(id))
            m_runner.remove(*item);
    });
    // The card is recorded before it is returned, so the same id never gets a second card.
    m_cards.insert(id, card);
    return card;
}

// A linear search over the runner's items. The pointer points into the runner's list and is valid
// only until that list next changes, so callers use it at once.
const AnalysisRunner::Item *AnalysisView::itemByID(const QUuid &id) const
{
    const auto &items = m_runner.items();
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// The dot's colour and the label both come from the same connection state, so they cannot
// disagree.
void AnalysisView::renderStatusBar()
{
    const ConnectionState &state = m_store.state();
    m_connectionDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;")
                                       .arg(Caddora::css(connectionColor(state))));
    m_connectionLabel->setText(connectionLabel(state));
    m_statusText->setFullText(statusText());
    m_analysedCount->setText(QStringLiteral("Files analysed this session: ") +
                             QString::number(m_runner.analyzedCount()));
}

} // namespace caddora::analysis_tab
