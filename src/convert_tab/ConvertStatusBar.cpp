/*
 * Builds the status row once and, on each render call, repaints only its dot and two texts; the
 * Preferences button is forwarded as preferencesRequested.
 */
#include "ConvertStatusBar.h"

#include "AppVersion.h"
#include "BuildConfig.h"
#include "ButtonStyle.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace caddora::convert_tab {

using ui::Caddora;

ConvertStatusBar::ConvertStatusBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("statusBar"));
    // Without this attribute a plain QWidget would not paint the #statusBar background from its
    // style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#statusBar { background: %1; }").arg(Caddora::css(Caddora::card())));

    m_dot = new QLabel;
    m_dot->setObjectName(QStringLiteral("ffmpegDot"));
    // A 7 × 7 label with the 3 px radius set in render shows as a round dot.
    m_dot->setFixedSize(7, 7);
    m_status = ui::TextStyle::wrappingLabel({}, 11, Caddora::muted());
    m_status->setObjectName(QStringLiteral("statusText"));
    ui::TextStyle::setMonospaceFont(m_status, 11);
    m_output = ui::TextStyle::label({}, 10, Caddora::disabled());
    m_output->setObjectName(QStringLiteral("outputLine"));
    QPushButton *preferences =
        ui::ButtonStyle::borderless(QStringLiteral("Preferences"), Caddora::muted(), 10);
    preferences->setObjectName(QStringLiteral("preferences"));
    connect(preferences, &QPushButton::clicked, this, &ConvertStatusBar::preferencesRequested);
    // Reads "· ", then the application name, a space and the version.
    const QString appLine =
        QStringLiteral("· ") + QString::fromUtf8(build::appName) + u' ' + ui::AppVersion::version();
    QLabel *application = ui::TextStyle::label(appLine, 10, Caddora::disabled());
    application->setObjectName(QStringLiteral("appLine"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(8);
    row->addWidget(m_dot);
    // The status text takes all spare width, pushing the output line, Preferences and the
    // application line to the right.
    row->addWidget(m_status, 1);
    row->addStretch(0);
    row->addWidget(m_output);
    row->addWidget(preferences);
    row->addWidget(application);
}

void ConvertStatusBar::render(bool ffmpegKnown, const QString &statusText,
                              const QString &outputLine)
{
    // Teal when an ffmpeg path is known, muted otherwise.
    m_dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 3px;")
            .arg(Caddora::css(ffmpegKnown ? Caddora::okTeal() : Caddora::muted())));
    // Both texts are replaced whole; an empty one leaves its label blank.
    m_status->setText(statusText);
    m_output->setText(outputLine);
}

} // namespace caddora::convert_tab
