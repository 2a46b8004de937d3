#include "TabBar.h"

#include "AppVersion.h"
#include "ConnectionPill.h"
#include "ElidedLabel.h"
#include "Theme.h"
#include "UpdateManager.h"
#include "UpdatePill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace caddora::app {

using ui::Caddora;

namespace {

QPushButton *tabButtonFor(AppTab tab)
{
    auto *button = new QPushButton(rawValue(tab).toUpper());
    button->setObjectName(QStringLiteral("tab-") + rawValue(tab));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(11);
    font.setWeight(QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    button->setFont(font);
    return button;
}

QString tabButtonStyle(bool selected)
{
    return QStringLiteral("QPushButton { border: none; background: transparent; color: %1;"
                          " padding: 10px 18px; border-bottom: 2px solid %2; }")
        .arg(Caddora::css(selected ? Caddora::ink() : Caddora::muted()),
             selected ? Caddora::css(Caddora::accent()) : QStringLiteral("transparent"));
}

QLabel *buildTagLabel(const QString &text)
{
    auto *label = new QLabel(text.toUpper());
    QFont font = label->font();
    font.setPixelSize(11);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(Caddora::muted())));
    return label;
}

QWidget *separator()
{
    auto *bar = new QWidget;
    bar->setFixedSize(1, 14);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("background: %1;").arg(Caddora::css(Caddora::line())));
    return bar;
}

} // namespace

TabBar::TabBar(core::SessionStore &store, QWidget *parent)
    : QWidget(parent)
    , m_pill(new ConnectionPill(store))
    , m_updatePill(new UpdatePill(update::UpdateManager::shared()))
{
    setObjectName(QStringLiteral("TabBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TabBar { background: %1; }").arg(Caddora::css(Caddora::card())));

    auto *row = new QHBoxLayout(this);
    // No bottom inset: the tab underlines touch the divider below the bar.
    row->setContentsMargins(20, 8, 20, 0);
    row->setSpacing(4);
    for (AppTab tab : allAppTabs) {
        QPushButton *button = tabButtonFor(tab);
        m_buttons.insert(tab, button);
        row->addWidget(button, 0, Qt::AlignBottom);
        connect(button, &QPushButton::clicked, this, [this, tab] { Q_EMIT tabClicked(tab); });
    }
    row->addStretch(1);
    row->addWidget(makeBuildTag());
    row->addSpacing(4);
    row->addWidget(separator());
    row->addSpacing(4);
    row->addWidget(m_pill);
    row->addWidget(m_updatePill);
    row->addSpacing(16);
    setSelected(AppTab::Analysis);
}

void TabBar::setSelected(AppTab tab)
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setStyleSheet(tabButtonStyle(it.key() == tab));
}

void TabBar::setServerBuild(const QString &build)
{
    m_serverBuild->setFullText((QStringLiteral("Server ") + build).toUpper());
    m_serverDot->show();
    m_serverBuild->show();
}

QString TabBar::buildTagText() const
{
    QStringList texts = {m_appBuild->text()};
    if (!m_serverBuild->isHidden())
        texts << m_serverDot->text() << m_serverBuild->fullText();
    return texts.join(u' ');
}

QWidget *TabBar::makeBuildTag()
{
    auto *tag = new QWidget;
    tag->setObjectName(QStringLiteral("buildTag"));
    m_appBuild = buildTagLabel(ui::AppVersion::versionWithBuild());
    m_serverDot = buildTagLabel(QStringLiteral("·"));
    // The server's build is what gives way first when the bar is short of space.
    m_serverBuild = new ui::ElidedLabel(Qt::ElideRight);
    m_serverBuild->setFont(m_serverDot->font());
    m_serverBuild->setStyleSheet(m_serverDot->styleSheet());
    m_serverBuild->setReadableMinimum(6);
    m_serverDot->hide();
    m_serverBuild->hide();
    auto *layout = new QHBoxLayout(tag);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    layout->addWidget(m_appBuild);
    layout->addWidget(m_serverDot);
    layout->addWidget(m_serverBuild);
    return tag;
}

} // namespace caddora::app
