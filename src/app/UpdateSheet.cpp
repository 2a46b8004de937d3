/*
 * Maps each update phase to a Content value in the static content function and shows it in a
 * fixed-width, window-modal dialog that redraws whenever the updater changes. render asks content
 * about the current phase and downgrade flag, switches between spinner and bar, sizes and colours
 * the message, shows detail and action only when they are non-empty, then resizes. act decides
 * what the single action button does from the updater's phase at click time, not from what was
 * last drawn. Every close goes through reject, which hides the dialog before handing off to the
 * close action or the updater.
 */
#include "UpdateSheet.h"

#include "AppVersion.h"
#include "BusyIndicator.h"
#include "Symbol.h"
#include "PreferencesSection.h"
#include "Theme.h"
#include "UpdateManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::BusyIndicator;
using ui::Caddora;
namespace AppVersion = ui::AppVersion;

namespace {

using Phase = update::UpdatePhase;
using Kind = update::UpdatePhase::Kind;

// Fixed dialog width in pixels; only the height follows the content.
constexpr int sheetWidth = 420;

QLabel *centredLabel(int pixelSize, bool bold = false)
{
    auto *label = new QLabel;
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The transparent background lets the sheet's card colour show behind the label.
void setColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(Caddora::css(colour)));
}

// "<v> (build <b>)"
QString offered(const update::UpdateManifest &manifest)
{
    // For example, version "2.4" with build 57 gives "2.4 (build 57)".
    return manifest.version + QStringLiteral(" (build ") + QString::number(manifest.build) + u')';
}

} // namespace

UpdateSheet::Content UpdateSheet::content(const Phase &phase, bool downgradeOffer)
{
    // The running version is read once and used by the available and up-to-date texts.
    const QString running = AppVersion::versionWithBuild();
    Content content;
    switch (phase.kind) {
    // An idle phase is shown exactly as checking, with a spinner.
    case Kind::idle:
    case Kind::checking:
        content.progress = Content::Progress::spinner;
        content.message = QStringLiteral("Checking for updates…");
        break;
    case Kind::available:
        // downgradeOffer changes both the wording and, below, the button title for a channel
        // switch.
        content.message =
            downgradeOffer
                ? QStringLiteral("Switch channel — install Caddora Desktop ") +
                      offered(phase.manifest) + QStringLiteral("? You currently run ") + running +
                      u'.'
                : QStringLiteral("Version ") + offered(phase.manifest) +
                      QStringLiteral(" is available — you have ") + running + u'.';
        // With no notes the detail stays empty, and render hides it.
        content.detail = phase.manifest.notes.value_or(QString());
        content.action = downgradeOffer ? QStringLiteral("Download & Switch Channel")
                                        : QStringLiteral("Download");
        content.actionProminent = true;
        break;
    case Kind::downloading:
        content.progress = Content::Progress::bar;
        // The fraction is truncated, so 0.257 shows "25%".
        content.message = QStringLiteral("Downloading update… %1%")
                              .arg(qint64(phase.fraction * 100));
        break;
    case Kind::downloaded:
        content.message = QStringLiteral("Version ") + phase.manifest.version +
                          QStringLiteral(" is downloaded and verified.");
        content.detail = QStringLiteral("Install & Relaunch quits Caddora, swaps in the new "
                                        "version and reopens it.");
        content.action = QStringLiteral("Install & Relaunch");
        content.actionProminent = true;
        break;
    case Kind::error:
        // The phase's own message is shown as is, coloured red by render.
        content.message = phase.message;
        content.isError = true;
        content.action = QStringLiteral("Check Again");
        break;
    case Kind::upToDate:
        content.message =
            QStringLiteral("You're up to date — Caddora Desktop ") + running + u'.';
        // Only this flag gives the message its teal colour.
        content.isUpToDate = true;
        break;
    case Kind::installing:
        content.progress = Content::Progress::spinner;
        content.message = QStringLiteral("Installing…");
        break;
    }
    return content;
}

UpdateSheet::UpdateSheet(update::UpdateManager &updater, CloseAction close, QWidget *parent)
    : QDialog(parent)
    , m_updater(updater)
    , m_closeAction(std::move(close))
    , m_spinner(new BusyIndicator(16))
    , m_bar(new QProgressBar)
    , m_message(centredLabel(13))
    , m_detail(centredLabel(12))
    , m_action(new QPushButton)
    , m_close(new QPushButton(QStringLiteral("Close")))
{
    setObjectName(QStringLiteral("UpdateSheet"));
    setWindowTitle(QStringLiteral("Software Update"));
    // WindowModal blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setStyleSheet(QStringLiteral("#UpdateSheet { background: %1; }").arg(Caddora::css(Caddora::card())));

    auto *icon = new QLabel;
    icon->setPixmap(ui::symbolPixmap(ui::Symbol::DownloadCircle, Caddora::accent(), 34, ui::SymbolWeight::regular, Caddora::card()));
    QLabel *title = centredLabel(20, true);
    title->setText(QStringLiteral("Software Update"));
    setColour(title, Caddora::ink());

    // A range of 0 to 1000 gives finer steps than the whole percent in the text; render scales the
    // fraction to match.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(260);
    m_message->setObjectName(QStringLiteral("updateMessage"));
    m_detail->setObjectName(QStringLiteral("updateDetail"));
    m_action->setObjectName(QStringLiteral("updateAction"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent;"
                                          " color: %1; font-size: 12px; }")
                               .arg(Caddora::css(Caddora::muted())));

    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(m_spinner);
    status->addWidget(m_message, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    column->addLayout(status);
    column->addWidget(m_detail);
    column->addWidget(m_action, 0, Qt::AlignHCenter);
    column->addWidget(m_close, 0, Qt::AlignHCenter);

    connect(m_action, &QPushButton::clicked, this, &UpdateSheet::act);
    // Routed to the overridden reject, so Close behaves the same as Escape and the window's close
    // button.
    connect(m_close, &QPushButton::clicked, this, &UpdateSheet::reject);
    connect(&m_updater, &update::UpdateManager::changed, this, &UpdateSheet::render);
    render();
}

QString UpdateSheet::shownText() const
{
    QStringList texts;
    for (const QLabel *label : {m_message, m_detail}) {
        // isHidden checks only the label's own flag, so the text is still reported while the sheet
        // itself is not shown.
        if (!label->isHidden())
            texts << label->text();
    }
    return texts.join(u'\n');
}

void UpdateSheet::reject()
{
    // Hidden before the close action runs, so a presenter it reaches finds nothing left to close.
    QDialog::reject();
    // An empty std::function means none was given, so the updater's showSheet flag is cleared
    // instead.
    if (m_closeAction)
        m_closeAction();
    else
        m_updater.setShowSheet(false);
}

void UpdateSheet::render()
{
    const Content shown = content(m_updater.phase(), m_updater.downgradeOffer());
    m_spinner->setVisible(shown.progress == Content::Progress::spinner);
    m_bar->setVisible(shown.progress == Content::Progress::bar);
    // For example, a fraction of 0.2573 sets the bar to 257 out of 1000.
    m_bar->setValue(int(m_updater.phase().fraction * 1000));

    // small covers the error phase and both kinds of progress.
    const bool small = shown.isError || shown.progress != Content::Progress::none;
    QFont font = m_message->font();
    // 12 px for errors and the download bar; 13 px for the spinner phases and all others.
    font.setPixelSize(small && shown.progress != Content::Progress::spinner ? 12 : 13);
    m_message->setFont(font);
    m_message->setText(shown.message);
    // The checks run in order, so the error colour wins over up-to-date, and up-to-date wins over
    // the bar's muted colour.
    setColour(m_message, shown.isError                               ? Caddora::errRed()
                         : shown.isUpToDate                          ? Caddora::okTeal()
                         : shown.progress == Content::Progress::bar ? Caddora::muted()
                                                                     : Caddora::ink());
    m_detail->setText(shown.detail);
    m_detail->setVisible(!shown.detail.isEmpty());
    setColour(m_detail, Caddora::muted());

    m_action->setVisible(!shown.action.isEmpty());
    // "&" would mark a shortcut letter.
    m_action->setText(QString(shown.action).replace(u'&', QStringLiteral("&&")));
    // Restyled on every render because prominence differs between phases.
    m_action->setStyleSheet(PreferencesSection::tintedButtonStyle(shown.actionProminent, 13));
    QFont actionFont = m_action->font();
    actionFont.setBold(shown.actionProminent);
    m_action->setFont(actionFont);
    // Hidden widgets change the needed height, and the width stays fixed.
    adjustSize();
}

void UpdateSheet::act()
{
    // The phase is read again here so the button acts on the updater's state at click time.
    const Phase phase = m_updater.phase();
    switch (phase.kind) {
    case Kind::available:
        m_updater.download(phase.manifest);
        break;
    case Kind::downloaded:
        m_updater.installAndRelaunch(phase.manifest, phase.path);
        break;
    case Kind::error:
        m_updater.checkInBackground(false);
        break;
    // content gives the remaining phases no action, so the button is hidden for them.
    default:
        break;
    }
}

} // namespace caddora::app
