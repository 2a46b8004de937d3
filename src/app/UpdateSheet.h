#pragma once

#include "UpdatePhase.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace caddora::update {
class UpdateManager;
}

namespace caddora::ui {
class BusyIndicator;
}

namespace caddora::app {

// The modal sheet in which the user follows and drives an update: the updater's phase as one
// block of text or progress, the one action that fits it, and "Close". It keeps nothing of its
// own and is drawn again whenever the updater changes.
class UpdateSheet : public QDialog
{
    Q_OBJECT
public:
    using CloseAction = std::function<void()>;

    // What the sheet shows for a phase.
    struct Content
    {
        enum class Progress { none, spinner, bar };
        Progress progress = Progress::none;
        QString message;  // the block's first text (the spinner's or bar's label for those)
        QString detail;   // below it (notes, or the install explanation); empty for none
        QString action;   // the button's title; empty for none
        bool actionProminent = false;
        bool isError = false;
        bool isUpToDate = false;
    };
    [[nodiscard]] static Content content(const update::UpdatePhase &phase, bool downgradeOffer);

    // Without a close action, Close hides the sheet through the updater's showSheet.
    explicit UpdateSheet(update::UpdateManager &updater, CloseAction close = {},
                         QWidget *parent = nullptr);

    [[nodiscard]] QPushButton *actionButton() const { return m_action; }
    [[nodiscard]] QPushButton *closeButton() const { return m_close; }
    // The texts shown now, top to bottom, joined by line breaks.
    [[nodiscard]] QString shownText() const;

    // Close, Escape and the window's own close hide the sheet and run the close action; the
    // work of the updater goes on.
    void reject() override;

private:
    void render();
    void act();

    update::UpdateManager &m_updater;
    CloseAction m_closeAction;
    ui::BusyIndicator *m_spinner;
    QProgressBar *m_bar;
    QLabel *m_message;
    QLabel *m_detail;
    QPushButton *m_action;
    QPushButton *m_close;
};

} // namespace caddora::app
