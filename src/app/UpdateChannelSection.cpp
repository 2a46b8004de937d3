/*
 * Lets the user pick the normal or beta update channel and whether beta updates install
 * automatically, writing both choices straight into user defaults under the UpdateManager keys.
 * The two radio buttons share a QButtonGroup, so only one can be checked. Clicks reach setChannel
 * or setAutoInstall, and each of these ends with render, which reads the channel and the
 * auto-install flag back from the updater rather than from the widgets. No connection to the
 * updater's signals is made here, so the section redraws only after its own actions or an outside
 * call to render.
 */
#include "UpdateChannelSection.h"

#include "Theme.h"
#include "UpdateManager.h"
#include "UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

using update::UpdateChannel;
using update::UpdateManager;

void setPixelSize(QWidget *widget, int pixelSize)
{
    // Copies the widget's font so that only the pixel size changes and family and weight are kept.
    QFont font = widget->font();
    font.setPixelSize(pixelSize);
    widget->setFont(font);
}

} // namespace

UpdateChannelSection::UpdateChannelSection(UpdateManager &updater, QWidget *parent)
    : PreferencesSection(QStringLiteral("Updates"), parent)
    , m_updater(updater)
    , m_normal(new QRadioButton(QStringLiteral("Normal — stable releases")))
    , m_beta(new QRadioButton(QStringLiteral("Beta — early builds for testing")))
    , m_autoInstall(new QCheckBox(QStringLiteral("Install beta updates automatically")))
    , m_help(text(QString(), 10, Caddora::muted()))
{
    setObjectName(QStringLiteral("updateChannelSection"));
    // An exclusive QButtonGroup makes checking one channel uncheck the other.
    auto *group = new QButtonGroup(this);
    group->addButton(m_normal);
    group->addButton(m_beta);
    // The casts give the braced list one element type; the radio buttons and the check box differ
    // otherwise.
    for (QWidget *control : {static_cast<QWidget *>(m_normal), static_cast<QWidget *>(m_beta),
                             static_cast<QWidget *>(m_autoInstall)})
        setPixelSize(control, 12);
    m_help->setObjectName(QStringLiteral("updateChannelHelp"));

    QHBoxLayout *channels = row(12);
    channels->addWidget(text(QStringLiteral("Update channel"), 12, Caddora::ink()));
    auto *choices = new QVBoxLayout;
    choices->setSpacing(4);
    choices->addWidget(m_normal);
    choices->addWidget(m_beta);
    channels->addLayout(choices, 1);
    body()->addLayout(channels);
    body()->addWidget(m_autoInstall);
    body()->addWidget(m_help);

    // clicked, unlike toggled, fires only on user clicks, so render's setChecked calls never
    // re-enter setChannel.
    connect(m_normal, &QRadioButton::clicked, this, [this] { setChannel(UpdateChannel::normal); });
    connect(m_beta, &QRadioButton::clicked, this, [this] { setChannel(UpdateChannel::beta); });
    connect(m_autoInstall, &QCheckBox::clicked, this, &UpdateChannelSection::setAutoInstall);
    render();
}

void UpdateChannelSection::setChannel(UpdateChannel channel)
{
    const UpdateChannel current = m_updater.channel();
    if (channel == current)
        return;
    // Stored before the updater is told: it acts only on a channel that differs from the stored.
    auto &defaults = core::UserDefaults::standard();
    defaults.setValue(QString::fromLatin1(UpdateManager::channelKey), update::rawValue(channel));
    // Automatic installation follows the channel: switching to beta turns it on, and switching
    // back to normal turns it off.
    defaults.setValue(QString::fromLatin1(UpdateManager::autoInstallBetaKey),
                      channel == UpdateChannel::beta);
    // The updater is given the previous channel; the new one is already in defaults.
    m_updater.channelDidChange(current);
    render();
}

void UpdateChannelSection::setAutoInstall(bool on)
{
    // The check box is enabled only on the beta channel, so from the UI this writes only while
    // beta is chosen.
    core::UserDefaults::standard().setValue(QString::fromLatin1(UpdateManager::autoInstallBetaKey),
                                            on);
    render();
}

QString UpdateChannelSection::helpText() const
{
    // On the normal channel the auto-install flag does not change the text.
    if (m_updater.channel() != UpdateChannel::beta)
        return QStringLiteral("The published app. This computer follows stable releases only.");
    // The beta text is the base sentence plus one of two endings picked by autoInstallBeta.
    return QStringLiteral("Early builds for testing (Orvid). They can be rough — switch back to "
                          "Normal any time and the app will offer the latest normal build.") +
           (m_updater.autoInstallBeta()
                ? QStringLiteral(" Beta updates install themselves automatically (never while a "
                                 "job is running).")
                : QStringLiteral(" Beta updates will ask before installing."));
}

void UpdateChannelSection::render()
{
    const bool beta = m_updater.channel() == UpdateChannel::beta;
    m_normal->setChecked(!beta);
    m_beta->setChecked(beta);
    m_autoInstall->setChecked(m_updater.autoInstallBeta());
    // On the normal channel the box stays visible and shows the stored value, but it cannot be
    // changed.
    m_autoInstall->setEnabled(beta);
    m_help->setText(helpText());
}

} // namespace caddora::app
