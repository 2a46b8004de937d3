#pragma once

#include "ConvertRunner.h"
#include "Preset.h"
#include "PresetCard.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <functional>
#include <optional>

class QGridLayout;

namespace caddora::ui {
class Card;
} // namespace caddora::ui

namespace caddora::core {
class SessionStore;
}

namespace caddora::convert_tab {

class CardDropTarget;
class ConvertStatusBar;
class ConvertToolbar;
class FFmpegInstallSheet;
class FFmpegRequiredCard;
class QueueSection;

// The Convert tab: the service's scripts as up to eight drop-target cards, the run controls,
// the queue and the status bar. It owns the tab's one ConvertRunner for the life of the main
// window and re-renders from it and from the session store whenever either changes; of its own
// it keeps only the picks, the hover flags and the ffmpeg and install-prompt state.
class ConvertView : public QWidget
{
    Q_OBJECT
public:
    using Preset = core::Preset;
    using Kind = PresetCard::Kind;

    // The file panels; tests put their own answers in.
    struct Dialogs
    {
        // Chosen files; empty when cancelled. The filter names the file types offered.
        std::function<QList<QUrl>(QWidget *parent, const QString &filter)> chooseFiles;
        // The chosen folder; none when cancelled.
        std::function<std::optional<QUrl>(QWidget *parent)> chooseFolder;
    };
    // Hands files dropped on a card of the hidden tab to the web tab that is shown; false when
    // no web tab takes them.
    using WebDropRoute = std::function<bool(const QList<QUrl> &)>;

    static constexpr int defaultTPTarget = -1;
    static constexpr std::chrono::milliseconds installPromptDelay{600};

    explicit ConvertView(core::SessionStore &store, QWidget *parent = nullptr);
    ~ConvertView() override;

    [[nodiscard]] convert::ConvertRunner &runner() { return m_runner; }
    [[nodiscard]] bool isActive() const { return m_isActive; }
    // Set by the main window: true while this is the selected tab; only then are drops taken.
    void setActive(bool active);

    void setDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }
    void setOpenPreferences(std::function<void()> open) { m_openPreferences = std::move(open); }
    void setWebDropRoute(WebDropRoute route) { m_webDropRoute = std::move(route); }
    // Shows a finished file in the file manager.
    void setReveal(std::function<void(const QString &)> reveal) { m_reveal = std::move(reveal); }
    // Where the ffmpeg in use comes from (the settings' effective ffmpeg).
    void setFFmpegLookup(std::function<std::optional<QString>()> lookup);
    // How the "autoConvert" hook waits until the tab is ready: attempts × step (100 × 200 ms).
    void setReadyWait(std::chrono::milliseconds step, int attempts);

    // The view's state.
    [[nodiscard]] bool autoStart() const;
    void setAutoStart(bool on);
    [[nodiscard]] const std::optional<QString> &ffmpegURL() const { return m_ffmpegURL; }
    [[nodiscard]] bool showInstallSheet() const;
    [[nodiscard]] FFmpegInstallSheet *installSheet() const;
    void presentInstallSheet();
    [[nodiscard]] bool didAutoPromptInstall() const { return m_didAutoPromptInstall; }
    [[nodiscard]] bool isDropping(const QString &cardKey) const;
    [[nodiscard]] const std::optional<QString> &selectedVideoCodecID() const
    {
        return m_selectedVideoCodecID;
    }
    void setSelectedVideoCodecID(const std::optional<QString> &id);
    [[nodiscard]] const std::optional<QString> &selectedNormaliseID() const
    {
        return m_selectedNormaliseID;
    }
    void setSelectedNormaliseID(const std::optional<QString> &id);
    [[nodiscard]] int selectedTPTarget() const { return m_selectedTPTarget; }
    void setSelectedTPTarget(int target);

    // The scripts behind the cards, from the store's current list.
    [[nodiscard]] QList<Preset> videoPresets() const;
    [[nodiscard]] QList<Preset> normalisePresets() const;
    [[nodiscard]] std::optional<Preset> selectedVideoPreset() const;
    [[nodiscard]] std::optional<Preset> selectedNormalisePreset() const;
    [[nodiscard]] std::optional<Preset> m4aPreset() const;
    // The script a card is handed; none while the card is absent.
    [[nodiscard]] std::optional<Preset> presetFor(Kind kind) const;
    // The cards in the grid, in order.
    [[nodiscard]] QList<Kind> shownCards() const;
    [[nodiscard]] QString tpAppliedLabel() const;
    [[nodiscard]] QString tpSuffixLabel() const;

    // The one way files reach the queue from this tab; starts a run when Auto start is on.
    void enqueue(const QList<QUrl> &urls, const Preset &preset);
    void chooseFiles(const Preset &preset);
    void chooseFolder(const Preset &preset);
    // A card's drop action: answers whether the drop was taken.
    [[nodiscard]] bool dropOnCard(Kind kind, const QList<QUrl> &urls);
    // The first-appearance work: ffmpeg lookup, install prompt, picks and the launch switches.
    void appear();
    // "Refresh scripts".
    QCoro::Task<> refreshScripts();

    [[nodiscard]] QString queueCounts() const;
    [[nodiscard]] QString readyLine() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] QString outputLine() const;
    [[nodiscard]] QString presetName(const QString &presetID) const;

    // The pieces, for the main window's tests and for tests.
    [[nodiscard]] PresetCard *card(Kind kind) const;
    [[nodiscard]] CardDropTarget *cardTarget(Kind kind) const;
    [[nodiscard]] ConvertToolbar *toolbar() const { return m_toolbar; }
    [[nodiscard]] QueueSection *queueSection() const { return m_queue; }
    [[nodiscard]] ConvertStatusBar *statusBar() const { return m_statusBar; }

private:
    struct CardSlot
    {
        PresetCard *card = nullptr;
        CardDropTarget *target = nullptr;
    };

    QWidget *buildColumn();
    QWidget *buildGrid();
    ui::Card *buildSignInHint();
    void wireCard(Kind kind, const CardSlot &slot);
    void wireToolbarAndQueue();
    void render();
    void renderGrid();
    [[nodiscard]] PresetCard::State cardState(Kind kind, const Preset &preset) const;
    void setDropping(Kind kind, bool dropping);
    void revalidatePicks();
    // Once the tab has appeared: the effective ffmpeg is looked up afresh.
    void lookUpFFmpegAgain();
    void startRun();
    void reveal(const QUuid &itemID);
    [[nodiscard]] bool readyForAutoConvert() const;
    QCoro::Task<> convertWhenReady(QList<QUrl> urls);

    core::SessionStore &m_store;
    convert::ConvertRunner m_runner;
    bool m_isActive = false;
    std::optional<QString> m_ffmpegURL;
    QPointer<FFmpegInstallSheet> m_installSheet;
    bool m_didAutoPromptInstall = false;
    bool m_hasAppeared = false;
    QHash<QString, bool> m_isDropping;
    std::optional<QString> m_selectedVideoCodecID;
    std::optional<QString> m_selectedNormaliseID;
    int m_selectedTPTarget = defaultTPTarget;
    // Raised by every "Refresh scripts": an older answer must not replace a newer list.
    qint64 m_refreshGeneration = 0;

    Dialogs m_dialogs;
    std::function<void()> m_openPreferences;
    WebDropRoute m_webDropRoute;
    std::function<void(const QString &)> m_reveal;
    std::function<std::optional<QString>()> m_ffmpegLookup;
    std::chrono::milliseconds m_readyWaitStep{200};
    int m_readyWaitAttempts = 100;

    FFmpegRequiredCard *m_ffmpegCard = nullptr;
    ConvertToolbar *m_toolbar = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    std::array<CardSlot, 8> m_cards;
    QList<Kind> m_gridKinds;
    ui::Card *m_queueCard = nullptr;
    QueueSection *m_queue = nullptr;
    ui::Card *m_signInHint = nullptr;
    ConvertStatusBar *m_statusBar = nullptr;
};

} // namespace caddora::convert_tab
