/*
 * Builds the Convert tab's notice frame: a warning title row, a wrapping line of explanation and a
 * full-width install button. The card installs nothing itself; a click on the button is re-emitted
 * as installRequested for its owner to handle.
 */
#include "FFmpegRequiredCard.h"

#include "ButtonStyle.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::convert_tab {

using ui::Caddora;

FFmpegRequiredCard::FFmpegRequiredCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("ffmpegRequired"));
    // Without WA_StyledBackground, the frame would not paint the style sheet's background and
    // border.
    setAttribute(Qt::WA_StyledBackground);
    // The outline is the accent colour at 40% opacity, written as #AARRGGBB through HexArgb so the
    // style sheet keeps the alpha.
    QColor outline = Caddora::accent();
    outline.setAlphaF(0.4f);
    setStyleSheet(QStringLiteral("#ffmpegRequired { background: %1; border: 1px solid %2;"
                                 " border-radius: 10px; }")
                      .arg(Caddora::css(Caddora::accentSoft()), outline.name(QColor::HexArgb)));

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(ui::symbolLabel(ui::Symbol::WarningTriangle, Caddora::accent(), 15));
    title->addWidget(ui::TextStyle::label(QStringLiteral("FFmpeg is required"), 15, Caddora::ink(),
                                          QFont::Bold));
    title->addStretch(1);

    QLabel *text = ui::TextStyle::wrappingLabel(
        QStringLiteral(
            "The Convert page runs FFmpeg on this computer — it isn't installed yet. Click "
            "Install FFmpeg to download it from Caddora (SHA-256 verified)."),
        12, Caddora::muted());

    QPushButton *install = ui::ButtonStyle::prominent(QStringLiteral("Install FFmpeg"),
                                                      Caddora::accent(), 13, QFont::Bold);
    install->setObjectName(QStringLiteral("installFFmpegCard"));
    // The icon is drawn white on the accent colour so it matches the prominent button's fill.
    install->setIcon(QIcon(ui::symbolPixmap(ui::Symbol::DownloadCircle, Qt::white, 14,
                                            ui::SymbolWeight::regular, Caddora::accent())));
    // The padding is appended to the button's existing style sheet, so the prominent styling is
    // kept.
    install->setStyleSheet(
        install->styleSheet() +
        QStringLiteral("QPushButton { padding-top: 7px; padding-bottom: 7px; }"));
    // An expanding horizontal policy makes the button span the card's width.
    install->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(install, &QPushButton::clicked, this, &FFmpegRequiredCard::installRequested);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addLayout(title);
    column->addWidget(text);
    column->addWidget(install);
}

} // namespace caddora::convert_tab
