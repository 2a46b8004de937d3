#include "TabBar.h"

#include "AppVersion.h"
#include "ConnectionPill.h"
#include "ElidedLabel.h"
#include "Theme.h"
#include "UpdateManager.h"
#include "UpdatePill.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <algorithm>

namespace caddora::app {

using ui::Caddora;

namespace {

// Always whole: the row gives way with its texts instead.
void keepWhole(QWidget *widget)
{
    widget->setSizePolicy(QSizePolicy::Fixed, widget->sizePolicy().verticalPolicy());
}

QPushButton *tabButtonFor(AppTab tab)
{
    auto *button = new QPushButton(rawValue(tab).toUpper());
    button->setObjectName(QStringLiteral("tab-") + rawValue(tab));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    keepWhole(button);
    QFont font = button->font();
    font.setPixelSize(11);
    font.setWeight(QFont::ExtraBold);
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

// The build tag's texts stand apart by about 7 points: an en space with the tag's letter spacing
// on both sides. The blank inside "1.2.74 (82)" stays a blank.
constexpr QChar tagGap(0x2002);

ui::ElidedLabel *buildTagLabel()
{
    auto *label = new ui::ElidedLabel(Qt::ElideRight);
    label->setObjectName(QStringLiteral("buildTag"));
    QFont font = label->font();
    font.setPixelSize(11);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(Caddora::muted())));
    label->setFullText(ui::AppVersion::versionWithBuild().toUpper());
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
    , m_buildTag(buildTagLabel())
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
    row->addWidget(m_buildTag);
    row->addSpacing(4);
    row->addWidget(separator());
    row->addSpacing(4);
    row->addWidget(m_pill);
    keepWhole(m_updatePill);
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
    m_buildTag->setFullText((ui::AppVersion::versionWithBuild() + tagGap + u'·' + tagGap +
                             QStringLiteral("Server ") + build)
                                .toUpper());
}

QString TabBar::buildTagText() const
{
    return QString(m_buildTag->fullText()).replace(tagGap, u' ');
}

bool TabBar::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A text that changed its length, or an item shown or hidden, changes the shortfall.
    if (event->type() == QEvent::LayoutRequest)
        shareWidth();
    return handled;
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    shareWidth();
}

// Qt's row would shorten every text a little; here each gives all it can, in turn, before the
// next one gives anything. A text's cap only changes when the shortfall does, so the layout
// request it raises settles at once.
void TabBar::shareWidth()
{
    const QList<ui::ElidedLabel *> order = {m_buildTag, m_pill->connectionText(),
                                            m_pill->pendingText()};
    int natural = layout()->sizeHint().width();
    for (const ui::ElidedLabel *label : order) {
        if (label->isVisibleTo(this))
            natural += label->sizeHint().width() -
                       std::min(label->sizeHint().width(), label->maximumWidth());
    }
    int shortfall = natural - width();
    for (ui::ElidedLabel *label : order) {
        const int whole = label->sizeHint().width();
        const int least = std::max(label->minimumWidth(), label->minimumSizeHint().width());
        const int cut =
            label->isVisibleTo(this) ? std::clamp(shortfall, 0, std::max(whole - least, 0)) : 0;
        label->setMaximumWidth(cut > 0 ? whole - cut : QWIDGETSIZE_MAX);
        shortfall -= cut;
    }
}

} // namespace caddora::app
