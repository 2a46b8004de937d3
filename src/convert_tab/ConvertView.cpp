/*
 * Runs the Convert tab: the page is built once, then every part is redrawn from the session store,
 * the runner and the view's own picks whenever any of them signals a change. Each card stands for
 * a kind and shows only while that kind resolves to a script; files chosen or dropped on a card
 * are filtered by that script's kind and queued on the runner, which starts at once under auto
 * start. The view also looks up ffmpeg, offers its install sheet, handles a launch-time auto
 * convert and refreshes scripts through the API client.
 */
#include "ConvertView.h"

#include "APIClient.h"
#include "ButtonStyle.h"
#include "Card.h"
#include "CardDropTarget.h"
#include "ConvertStatusBar.h"
#include "ConvertToolbar.h"
#include "Divider.h"
#include "ErrorText.h"
#include "FFmpegAdoptions.h"
#include "FFmpegInstallSheet.h"
#include "FFmpegRequiredCard.h"
#include "FileChooser.h"
#include "FileViewer.h"
#include "MediaScanner.h"
#include "Preferences.h"
#include "QueueSection.h"
#include "ScriptSelection.h"
#include "ScrollingPage.h"
#include "SessionStore.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"
#include "ValueChange.h"

#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

namespace caddora::convert_tab {

using convert::ConvertRunner;
using core::Preset;
using ui::Caddora;
namespace Select = ScriptSelection;

namespace {

// Stored in UserDefaults; autoStart reads it with true as default, so auto start is on until
// turned off.
const QString autoStartKey = QStringLiteral("autoStartConvert");

// The audio and video types the system knows, and ZIP archives for a downmix script, whose
// card keeps nothing else.
QString fileFilter(const Preset &preset)
{
    QStringList patterns;
    // Gathers the glob patterns of every audio/ and video/ MIME type the database knows.
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(u"audio/") || type.name().startsWith(u"video/"))
            patterns += type.globPatterns();
    }
    if (preset.kind == u"downmix")
        patterns += QStringLiteral("*.zip");
    // MIME types share patterns, so duplicates go before joining; the result reads "Audio and
    // video files (*.a *.b …)".
    patterns.removeDuplicates();
    return QStringLiteral("Audio and video files (%1)").arg(patterns.join(u' '));
}

ConvertView::Dialogs fileDialogs()
{
    // The default dialogs kept in m_dialogs: a multi-file chooser that takes the card's filter,
    // and a folder chooser.
    return {
        [](QWidget *parent, const QString &filter) {
            return ui::FileChooser::chooseFiles(parent, QStringLiteral("Choose files to convert."),
                                                filter);
        },
        [](QWidget *parent) {
            return ui::FileChooser::chooseFolder(
                parent,
                QStringLiteral(
                    "Choose a folder — media files inside it (including subfolders) are queued."));
        },
    };
}

// What a card keeps of what was dropped or chosen, by its script's kind.
ConvertRunner::Collector collectorFor(const QString &kind)
{
    if (kind == u"audio")
        return [](const QStringList &from) {
            // Audio passes no extension set, only the junk list.
            return core::MediaScanner::collect(from, std::nullopt,
                                               core::MediaScanner::anythingJunkExtensions());
        };
    if (kind == u"downmix")
        return [](const QStringList &from) {
            // Downmix keeps only zip files.
            return core::MediaScanner::collect(from, QSet<QString>{QStringLiteral("zip")}, {});
        };
    // Every other kind, video included, keeps the media extensions.
    return [](const QStringList &from) {
        return core::MediaScanner::collect(from, core::MediaScanner::mediaExtensions(), {});
    };
}

} // namespace

// Revealing and the ffmpeg lookup go through stored functions; setFFmpegLookup swaps the lookup.
ConvertView::ConvertView(core::SessionStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_dialogs(fileDialogs())
    , m_reveal(&platform::FileViewer::reveal)
    , m_ffmpegLookup(&convert::Preferences::effectiveFFmpeg)
{
    setObjectName(QStringLiteral("ConvertView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#ConvertView { background: %1; }").arg(Caddora::css(Caddora::bg())));

    m_statusBar = new ConvertStatusBar;
    connect(m_statusBar, &ConvertStatusBar::preferencesRequested, this, [this] {
        if (m_openPreferences)
            m_openPreferences();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ui::scrollingPage(buildColumn(), Qt::ScrollBarAlwaysOff), 1);
    layout->addWidget(ui::divider());
    layout->addWidget(m_statusBar);

    // Needs m_toolbar and m_queue, which buildColumn created just above.
    wireToolbarAndQueue();
    // The picks are checked before the cards are drawn from a new list.
    ui::onValueChange(
        this, &m_store, &core::SessionStore::changed, [this] { return m_store.presets(); },
        [this](const QList<Preset> &) { revalidatePicks(); });
    QObject::connect(&m_store, &core::SessionStore::changed, this, &ConvertView::render);
    // Any runner change redraws the whole tab.
    connect(&m_runner, &ConvertRunner::changed, this, &ConvertView::render);
    // The ffmpeg settings or the tools folder changed, from this tab or from Settings.
    connect(&core::UserDefaults::standard(), &core::UserDefaults::changed, this,
            &ConvertView::lookUpFFmpegAgain);
    connect(&convert::FFmpegAdoptions::shared(), &convert::FFmpegAdoptions::adopted, this,
            &ConvertView::lookUpFFmpegAgain);
    // Card targets take drags only once the tab is made active.
    setActive(false);
    render();
}

ConvertView::~ConvertView() = default;

QWidget *ConvertView::buildColumn()
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("column"));
    // Caps the column at 980 px however wide the window is.
    column->setMaximumWidth(980);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(20, 20, 20, 20);
    items->setSpacing(16);

    m_ffmpegCard = new FFmpegRequiredCard;
    connect(m_ffmpegCard, &FFmpegRequiredCard::installRequested, this,
            &ConvertView::presentInstallSheet);
    m_toolbar = new ConvertToolbar;
    m_queueCard = new ui::Card;
    m_queueCard->setObjectName(QStringLiteral("queueCard"));
    m_queue = new QueueSection;
    m_queueCard->content()->addWidget(m_queue);
    m_signInHint = buildSignInHint();

    items->addWidget(m_ffmpegCard);
    items->addWidget(m_toolbar);
    items->addWidget(buildGrid());
    items->addWidget(m_queueCard);
    items->addWidget(m_signInHint);
    // The stretch keeps the content at the top when the page is taller than it.
    items->addStretch(1);
    return column;
}

QWidget *ConvertView::buildGrid()
{
    m_grid = new QWidget;
    m_grid->setObjectName(QStringLiteral("cardGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(16);
    m_gridLayout->setVerticalSpacing(16);
    // Equal stretch gives the three columns equal shares of the width.
    for (int column = 0; column < 3; ++column) {
        m_gridLayout->setColumnStretch(column, 1);
        m_gridLayout->setColumnMinimumWidth(column, 10);
    }
    for (Kind kind : PresetCard::allKinds) {
        CardSlot slot;
        slot.card = new PresetCard(kind);
        // The target takes ownership of the card and is parented to the grid, hidden until
        // renderGrid places it.
        slot.target = new CardDropTarget(slot.card, m_grid);
        slot.target->hide();
        // m_cards is indexed by the kind's value, as card and cardTarget read it.
        m_cards[size_t(kind)] = slot;
        wireCard(kind, slot);
    }
    return m_grid;
}

ui::Card *ConvertView::buildSignInHint()
{
    auto *card = new ui::Card;
    card->setObjectName(QStringLiteral("signInHint"));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(ui::symbolLabel(ui::Symbol::PersonQuestion, Caddora::accent(), 16));
    row->addWidget(ui::TextStyle::wrappingLabel(
                       QStringLiteral("Sign in with your client key from the top-right connection "
                                      "menu to fetch the conversion scripts."),
                       12, Caddora::muted()),
                   1);
    card->content()->addLayout(row);
    return card;
}

void ConvertView::wireCard(Kind kind, const CardSlot &slot)
{
    // Every action looks the card's script up afresh: the picks may have changed since.
    const auto withPreset = [this, kind](auto action) {
        return [this, kind, action] {
            if (const std::optional<Preset> preset = presetFor(kind))
                action(*preset);
        };
    };
    connect(slot.card, &PresetCard::chooseFilesRequested, this,
            withPreset([this](const Preset &preset) { chooseFiles(preset); }));
    connect(slot.card, &PresetCard::chooseFolderRequested, this,
            withPreset([this](const Preset &preset) { chooseFolder(preset); }));
    connect(slot.card, &PresetCard::clearRequested, this,
            withPreset([this](const Preset &preset) { m_runner.clear(preset.id); }));
    connect(slot.card, &PresetCard::scriptChosen, this, [this, kind](const QString &id) {
        // Any kind but video sets the normalise pick; cardState gives choices only to the video
        // and normalise cards.
        if (kind == Kind::video)
            setSelectedVideoCodecID(id);
        else
            setSelectedNormaliseID(id);
    });
    connect(slot.card, &PresetCard::truePeakTargetChosen, this, &ConvertView::setSelectedTPTarget);
    // The handler's result tells the target whether the drop was taken.
    slot.target->setOnDrop(
        [this, kind](const QList<QUrl> &urls) { return dropOnCard(kind, urls); });
    slot.target->setOnTargeted([this, kind](bool over) { setDropping(kind, over); });
}

void ConvertView::wireToolbarAndQueue()
{
    connect(m_toolbar, &ConvertToolbar::autoStartToggled, this, &ConvertView::setAutoStart);
    connect(m_toolbar, &ConvertToolbar::installRequested, this, &ConvertView::presentInstallSheet);
    connect(m_toolbar, &ConvertToolbar::convertRequested, this, &ConvertView::startRun);
    connect(m_toolbar, &ConvertToolbar::stopRequested, &m_runner, &ConvertRunner::cancel);
    connect(m_toolbar, &ConvertToolbar::refreshRequested, this, [this] { refreshScripts(); });
    connect(m_queue, &QueueSection::clearFinishedRequested, &m_runner,
            &ConvertRunner::clearFinished);
    connect(m_queue, &QueueSection::retryRequested, &m_runner, &ConvertRunner::retry);
    connect(m_queue, &QueueSection::removeRequested, &m_runner, &ConvertRunner::remove);
    connect(m_queue, &QueueSection::revealRequested, this, &ConvertView::reveal);
}

void ConvertView::setActive(bool active)
{
    m_isActive = active;
    for (const CardSlot &slot : m_cards)
        slot.target->setActive(active);
}

void ConvertView::lookUpFFmpegAgain()
{
    // Before appear has run, the lookup is left to appear and only the redraw happens.
    if (m_hasAppeared)
        m_ffmpegURL = m_ffmpegLookup();
    render();
}

void ConvertView::setFFmpegLookup(std::function<std::optional<QString>()> lookup)
{
    m_ffmpegLookup = std::move(lookup);
}

void ConvertView::setReadyWait(std::chrono::milliseconds step, int attempts)
{
    m_readyWaitStep = step;
    // Used by convertWhenReady: e.g. a 500 ms step and 20 attempts wait up to about 10 s for
    // sign-in, the m4a script and ffmpeg.
    m_readyWaitAttempts = attempts;
}

bool ConvertView::autoStart() const
{
    return core::UserDefaults::standard().boolValue(autoStartKey, true);
}

void ConvertView::setAutoStart(bool on)
{
    core::UserDefaults::standard().setValue(autoStartKey, on);
    render();
}

bool ConvertView::showInstallSheet() const
{
    return !m_installSheet.isNull();
}

FFmpegInstallSheet *ConvertView::installSheet() const
{
    return m_installSheet;
}

void ConvertView::presentInstallSheet()
{
    // One sheet at a time; a second request is ignored while one is open.
    if (m_installSheet)
        return;
    // The installed binary is not taken as such: the lookup that follows its adoption decides,
    // and an override chosen in Settings still wins.
    m_installSheet = new FFmpegInstallSheet({}, window());
    // The sheet deletes itself on close; finished clears the pointer and redraws so the tab
    // reflects its absence.
    m_installSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_installSheet, &QDialog::finished, this, [this] {
        m_installSheet = nullptr;
        render();
    });
    // open shows the sheet window-modal and returns at once.
    m_installSheet->open();
}

bool ConvertView::isDropping(const QString &cardKey) const
{
    // A card never marked reads as not dropping.
    return m_isDropping.value(cardKey, false);
}

void ConvertView::setSelectedVideoCodecID(const std::optional<QString> &id)
{
    m_selectedVideoCodecID = id;
    render();
}

void ConvertView::setSelectedNormaliseID(const std::optional<QString> &id)
{
    m_selectedNormaliseID = id;
    render();
}

void ConvertView::setSelectedTPTarget(int target)
{
    m_selectedTPTarget = target;
    render();
}

QList<Preset> ConvertView::videoPresets() const
{
    return Select::videoPresets(m_store.presets());
}

QList<Preset> ConvertView::normalisePresets() const
{
    return Select::normalisePresets(m_store.presets());
}

std::optional<Preset> ConvertView::selectedVideoPreset() const
{
    return Select::picked(videoPresets(), m_selectedVideoCodecID);
}

std::optional<Preset> ConvertView::selectedNormalisePreset() const
{
    return Select::picked(normalisePresets(), m_selectedNormaliseID);
}

std::optional<Preset> ConvertView::m4aPreset() const
{
    return Select::m4aPreset(m_store.presets());
}

std::optional<Preset> ConvertView::presetFor(Kind kind) const
{
    const QList<Preset> &presets = m_store.presets();
    // Video and normalise follow the user's pick; every other kind takes its script from the
    // store's list without a pick.
    switch (kind) {
    case Kind::video:
        return selectedVideoPreset();
    case Kind::audio:
        return Select::m4aPreset(presets);
    case Kind::normalise:
        return selectedNormalisePreset();
    case Kind::truepeak:
        return Select::truepeakPreset(presets);
    case Kind::downmix:
        return Select::downmixPreset(presets);
    case Kind::splitMono:
        return Select::splitMonoPreset(presets);
    case Kind::combineMono:
        return Select::combineMonoPreset(presets);
    case Kind::videoNormalise:
        return Select::videoNormalisePreset(presets);
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

QList<ConvertView::Kind> ConvertView::shownCards() const
{
    QList<Kind> shown;
    // Kept in allKinds order, which fixes the cards' grid order.
    for (Kind kind : PresetCard::allKinds) {
        if (presetFor(kind))
            shown << kind;
    }
    return shown;
}

QString ConvertView::tpAppliedLabel() const
{
    return Select::tpAppliedLabel(m_selectedTPTarget);
}

QString ConvertView::tpSuffixLabel() const
{
    return Select::tpSuffixLabel(m_selectedTPTarget);
}

void ConvertView::enqueue(const QList<QUrl> &urls, const Preset &preset)
{
    QStringList paths;
    // Non-local URLs are dropped without notice.
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    const ConvertRunner::Collector collect = collectorFor(preset.kind);
    // A true-peak item carries the chosen target value and an output suffix made of the script's
    // suffix, a hyphen and the target's label; other kinds carry neither.
    if (preset.kind == u"truepeak") {
        const QString suffix = preset.suffix + u'-' + tpSuffixLabel();
        m_runner.queue(paths, preset.id, Select::tpTargetValue(m_selectedTPTarget), suffix,
                       collect);
    } else {
        m_runner.queue(paths, preset.id, std::nullopt, std::nullopt, collect);
    }
    // Under auto start, queuing starts a run only when none is already going.
    if (autoStart() && !m_runner.isRunning())
        startRun();
}

void ConvertView::startRun()
{
    // Without a known ffmpeg path nothing starts.
    if (m_ffmpegURL)
        m_runner.run(m_store.presets(), *m_ffmpegURL, &m_store);
}

void ConvertView::chooseFiles(const Preset &preset)
{
    const QList<QUrl> urls = m_dialogs.chooseFiles(this, fileFilter(preset));
    // A cancelled dialog returns no URLs and queues nothing.
    if (!urls.isEmpty())
        enqueue(urls, preset);
}

void ConvertView::chooseFolder(const Preset &preset)
{
    if (const std::optional<QUrl> folder = m_dialogs.chooseFolder(this))
        enqueue({*folder}, preset);
}

bool ConvertView::dropOnCard(Kind kind, const QList<QUrl> &urls)
{
    const std::optional<Preset> preset = presetFor(kind);
    // The highlight is cleared only for a kind with a script, the only kind setDropping marks.
    if (preset)
        setDropping(kind, false);
    // A card without a script refuses the drop.
    if (!preset)
        return false;
    if (m_isActive) {
        enqueue(urls, *preset);
        return true;
    }
    // A drop that reached the card after the tab was left belongs to the web tab shown now.
    return m_webDropRoute && m_webDropRoute(urls);
}

void ConvertView::setDropping(Kind kind, bool dropping)
{
    const std::optional<Preset> preset = presetFor(kind);
    if (!preset)
        return;
    // The key is built from the kind and its current script.
    m_isDropping.insert(PresetCard::key(kind, *preset), dropping);
    render();
}

void ConvertView::revalidatePicks()
{
    const QList<Preset> &presets = m_store.presets();
    // Both picks are checked against the new list before the redraw.
    m_selectedVideoCodecID = Select::revalidatedVideoCodecID(presets, m_selectedVideoCodecID);
    m_selectedNormaliseID = Select::revalidatedNormaliseID(presets, m_selectedNormaliseID);
    render();
}

void ConvertView::appear()
{
    // Each appearance looks ffmpeg up again.
    m_ffmpegURL = m_ffmpegLookup();
    // The install prompt comes at most once per view, only while the tab is active, after
    // installPromptDelay, and not if ffmpeg was found by then.
    if (!m_ffmpegURL && !m_didAutoPromptInstall && m_isActive) {
        m_didAutoPromptInstall = true;
        QTimer::singleShot(installPromptDelay, this, [this] {
            if (!m_ffmpegURL)
                presentInstallSheet();
        });
    }
    // With no video pick yet, the first video script becomes the pick.
    if (!m_selectedVideoCodecID) {
        const QList<Preset> choices = videoPresets();
        if (!choices.isEmpty())
            m_selectedVideoCodecID = choices.front().id;
    }
    m_hasAppeared = true;
    render();

    const core::UserDefaults &defaults = core::UserDefaults::standard();
    // A stored non-blank connect key is handed to the store to connect.
    if (const std::optional<QString> key = defaults.nonBlankString(QStringLiteral("connectKey")))
        m_store.connect(*key);
    if (const std::optional<QString> files =
            defaults.nonBlankString(QStringLiteral("autoConvert"))) {
        QList<QUrl> urls;
        // autoConvert holds comma-separated paths; empty pieces are skipped, so "a.wav,,b.mp4"
        // gives two URLs.
        for (const QString &piece : files->split(u',', Qt::SkipEmptyParts))
            urls << QUrl::fromLocalFile(piece);
        convertWhenReady(urls);
    }
}

bool ConvertView::readyForAutoConvert() const
{
    // Auto convert needs a connection, an m4a script and an ffmpeg path.
    return m_store.state().isConnected() && m4aPreset() && m_ffmpegURL;
}

QCoro::Task<> ConvertView::convertWhenReady(QList<QUrl> urls)
{
    // The view can be destroyed while the timer is awaited; the guard ends the task then.
    QPointer<ConvertView> self(this);
    QTimer timer;
    timer.setSingleShot(true);
    // Polls until ready or out of attempts; with zero attempts readiness is only checked once,
    // below.
    for (int attempt = 0; attempt < m_readyWaitAttempts && !readyForAutoConvert(); ++attempt) {
        timer.start(m_readyWaitStep);
        co_await timer;
        if (!self)
            co_return;
    }
    // If it is still not ready after the last attempt, the files are not queued.
    if (const std::optional<Preset> preset = m4aPreset(); preset && readyForAutoConvert())
        enqueue(urls, *preset);
}

QCoro::Task<> ConvertView::refreshScripts()
{
    const std::optional<core::Session> &session = m_store.session();
    if (!session)
        co_return;
    // The answer belongs to this press, this sign-in and this account only.
    const qint64 refresh = ++m_refreshGeneration;
    const qint64 storeGeneration = m_store.generation();
    const QString clientId = session->clientId;
    const QString token = session->accessToken;
    QPointer<ConvertView> self(this);
    // Captures by reference; the locals live in the coroutine frame until it ends.
    const auto stale = [&] {
        const std::optional<core::Session> &now = m_store.session();
        return refresh != m_refreshGeneration || storeGeneration != m_store.generation() || !now ||
               now->clientId != clientId;
    };
    QString outcome;
    std::optional<core::PresetsPayload> payload;
    // A failure becomes the status text instead of propagating.
    try {
        payload = co_await core::APIClient::fetchPresets(token);
    } catch (const std::exception &error) {
        outcome = QStringLiteral("Could not refresh scripts: ") + core::errorMessage(error);
    }
    // A stale answer, error included, is dropped and the status line left as it was.
    if (!self || stale())
        co_return;
    if (payload) {
        m_store.setPresets(payload->presets);
        outcome = QStringLiteral("Scripts refreshed from the VPS.");
    }
    // Success and failure both end up in the runner's status line, which statusText shows before
    // the ready line.
    m_runner.setStatusLine(outcome);
}

void ConvertView::reveal(const QUuid &itemID)
{
    const auto &items = m_runner.items();
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&](const auto &item) { return item.id == itemID; });
    // Nothing happens for an unknown item, one with no output yet, or when no reveal function is
    // set.
    if (found != items.cend() && found->output && m_reveal)
        m_reveal(*found->output);
}

QString ConvertView::queueCounts() const
{
    return QueueSection::queueCounts(m_runner.items());
}

QString ConvertView::readyLine() const
{
    // The first match wins: sign-in, then ffmpeg, then the auto start hint.
    if (!m_store.state().isConnected())
        return QStringLiteral(
            "Sign in from the top-right connection menu to fetch the conversion scripts.");
    if (!m_ffmpegURL)
        return QStringLiteral("Install ffmpeg in Preferences to convert.");
    if (autoStart())
        return QStringLiteral("Auto start on — drop files to convert.");
    return QStringLiteral("Ready.");
}

QString ConvertView::statusText() const
{
    // A runner status line, e.g. a refresh outcome, hides the ready line until it is empty again.
    return m_runner.statusLine().isEmpty() ? readyLine() : m_runner.statusLine();
}

QString ConvertView::outputLine() const
{
    // Only a custom export folder shows its path, empty when the setting is unset.
    if (convert::Preferences::exportLocation() != convert::ExportLocation::customFolder)
        return QStringLiteral("Output: same folder as each source");
    return QStringLiteral("Output: ") +
           core::UserDefaults::standard()
               .string(QLatin1String(convert::Preferences::exportFolderPathKey))
               .value_or(QString());
}

QString ConvertView::presetName(const QString &presetID) const
{
    return QueueSection::presetName(m_store.presets(), presetID);
}

PresetCard *ConvertView::card(Kind kind) const
{
    return m_cards[size_t(kind)].card;
}

CardDropTarget *ConvertView::cardTarget(Kind kind) const
{
    return m_cards[size_t(kind)].target;
}

void ConvertView::render()
{
    const bool connected = m_store.state().isConnected();
    // The ffmpeg card shows whenever no ffmpeg path is known, signed in or not; the toolbar, grid
    // and queue show only when connected, the sign-in hint otherwise.
    m_ffmpegCard->setVisible(!m_ffmpegURL);
    m_toolbar->setVisible(connected);
    m_grid->setVisible(connected);
    m_queueCard->setVisible(connected);
    m_signInHint->setVisible(!connected);
    m_toolbar->render(autoStart(), m_ffmpegURL.has_value(), m_runner.hasPending(),
                      m_runner.runState());
    renderGrid();
    m_queue->render(m_runner.items(), m_store.presets(), m_runner.isRunning());
    m_statusBar->render(m_ffmpegURL.has_value(), statusText(), outputLine());
}

void ConvertView::renderGrid()
{
    const QList<Kind> shown = shownCards();
    // The grid is rebuilt only when the set or order of shown kinds changes; every shown card is
    // still re-rendered each time.
    if (shown != m_gridKinds) {
        // Absent cards leave no gap: the present ones fill the grid row by row.
        for (const CardSlot &slot : m_cards) {
            m_gridLayout->removeWidget(slot.target);
            slot.target->hide();
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            CardDropTarget *target = cardTarget(shown[i]);
            // E.g. five cards fill row 0 with three and row 1 with two, in columns 0 and 1.
            m_gridLayout->addWidget(target, int(i / 3), int(i % 3));
            target->show();
        }
        m_gridKinds = shown;
    }
    // shown holds only kinds with a script, so presetFor has a value here.
    for (Kind kind : shown)
        card(kind)->render(cardState(kind, *presetFor(kind)));
}

PresetCard::State ConvertView::cardState(Kind kind, const Preset &preset) const
{
    PresetCard::State state;
    state.preset = preset;
    // Only this script's items feed the card.
    state.items = m_runner.items(preset.id);
    state.running = m_runner.isRunning();
    state.dropping = isDropping(PresetCard::key(kind, preset));
    // Only the video and normalise cards get a script list and pick; every card gets the true-peak
    // target.
    if (kind == Kind::video) {
        state.choices = videoPresets();
        state.chosenID = m_selectedVideoCodecID;
    } else if (kind == Kind::normalise) {
        state.choices = normalisePresets();
        state.chosenID = m_selectedNormaliseID;
    }
    state.tpTarget = m_selectedTPTarget;
    return state;
}

} // namespace caddora::convert_tab
