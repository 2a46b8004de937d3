/*
 * Builds the toolbar's buttons once and relays their clicks as signals; render then sets only the
 * check state, visibility, enabled state and the Stop label from the values passed in.
 */
#include "ConvertToolbar.h"

#include "ButtonStyle.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace caddora::convert_tab {

using ui::Caddora;
using RunState = convert::ConvertRunner::RunState;

ConvertToolbar::ConvertToolbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbarRow"));
    m_autoStart = new QCheckBox(QStringLiteral("Auto start"));
    m_autoStart->setObjectName(QStringLiteral("autoStart"));
    ui::TextStyle::setFont(m_autoStart, 12);
    m_autoStart->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; }").arg(Caddora::css(Caddora::ink())));
    // clicked carries the new check state and is not sent by setChecked, so render's update does
    // not come back as a toggle.
    connect(m_autoStart, &QCheckBox::clicked, this, &ConvertToolbar::autoStartToggled);

    m_install = ui::ButtonStyle::bordered(QStringLiteral("Install FFmpeg"), Caddora::errRed());
    m_install->setObjectName(QStringLiteral("installFFmpeg"));
    connect(m_install, &QPushButton::clicked, this, &ConvertToolbar::installRequested);
    m_convert = ui::ButtonStyle::prominent(QStringLiteral("Convert"), Caddora::accent());
    m_convert->setObjectName(QStringLiteral("convert"));
    connect(m_convert, &QPushButton::clicked, this, &ConvertToolbar::convertRequested);
    m_stop = ui::ButtonStyle::bordered(QStringLiteral("Stop"), Caddora::errRed());
    m_stop->setObjectName(QStringLiteral("stop"));
    connect(m_stop, &QPushButton::clicked, this, &ConvertToolbar::stopRequested);
    QPushButton *refresh =
        ui::ButtonStyle::bordered(QStringLiteral("Refresh scripts"), Caddora::muted());
    refresh->setObjectName(QStringLiteral("refreshScripts"));
    connect(refresh, &QPushButton::clicked, this, &ConvertToolbar::refreshRequested);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(m_autoStart);
    row->addWidget(m_install);
    row->addWidget(m_convert);
    row->addWidget(m_stop);
    // The stretch pushes Refresh scripts to the right end.
    row->addStretch(1);
    row->addWidget(refresh);
}

void ConvertToolbar::render(bool autoStart, bool ffmpegKnown, bool hasPending, RunState runState)
{
    // Any state other than idle, stopping included, counts as running.
    const bool running = runState != RunState::idle;
    m_autoStart->setChecked(autoStart);
    // Install FFmpeg appears only while no ffmpeg path is known.
    m_install->setVisible(!ffmpegKnown);
    // Under auto start, queuing files starts the run itself, so Convert is hidden.
    m_convert->setVisible(!autoStart);
    m_convert->setEnabled(ffmpegKnown && hasPending && !running);
    m_stop->setVisible(running);
    m_stop->setText(runState == RunState::stopping ? QStringLiteral("Stopping…")
                                                   : QStringLiteral("Stop"));
    // While stopping, Stop reads "Stopping…" and cannot be pressed again.
    m_stop->setEnabled(runState != RunState::stopping);
}

} // namespace caddora::convert_tab
