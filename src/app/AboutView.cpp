/*
 * Lays out the About window's content in one centred column: the application icon, the name, the
 * version with build, and a short description. Stretches above and below keep the group vertically
 * centred. A local helper makes the centred, coloured labels.
 */
#include "AboutView.h"

#include "AppIcon.h"
#include "AppVersion.h"
#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

// Colour is set through a style sheet, while size and weight are set through the font; the text is
// centred within the label's own width.
QLabel *textLabel(const QString &text, int pixelSize, const QColor &colour, bool bold = false)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(colour)));
    return label;
}

} // namespace

AboutView::AboutView(QWidget *parent)
    : QWidget(parent)
{
    // The object name scopes the background rule to this widget, so child labels do not pick it
    // up. WA_StyledBackground makes a plain QWidget paint a style-sheet background at all.
    setObjectName(QStringLiteral("AboutView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#AboutView { background: %1; }").arg(Caddora::css(Caddora::bg())));

    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    // Asks for a 64 × 64 pixmap at this widget's pixel ratio; setScaledContents then fits whatever
    // comes back into the fixed 64 × 64 label.
    icon->setPixmap(AppIcon::icon().pixmap(QSize(64, 64), devicePixelRatioF()));

    auto *description = textLabel(QStringLiteral("Correction, Cinema, Convert and Analysis in one "
                                                 "app. Conversion scripts and audio analysis stay "
                                                 "online."),
                                  11, Caddora::muted());
    description->setWordWrap(true);
    // A fixed width makes the wrapped description break into lines within 260 pixels instead of
    // widening the window.
    description->setFixedWidth(260);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    layout->addStretch();
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("Caddora Desktop"), 18, Caddora::ink(), true), 0,
                      Qt::AlignHCenter);
    layout->addWidget(textLabel(QStringLiteral("Version ") + ui::AppVersion::versionWithBuild(), 12,
                                Caddora::muted()),
                      0, Qt::AlignHCenter);
    layout->addWidget(description, 0, Qt::AlignHCenter);
    layout->addStretch();
}

} // namespace caddora::app
