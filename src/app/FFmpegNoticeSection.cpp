/*
 * Builds the tinted notice card that the settings form shows while ffmpeg is missing. It holds a
 * drawn warning triangle, a bold title and a muted explanation stacked beside it, and a prominent
 * install button whose click is re-emitted as installRequested. It uses the card, text, row and
 * button helpers of PreferencesSection, passing an empty title so no heading sits above the card.
 */
#include "FFmpegNoticeSection.h"

#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

// A filled warning triangle with an exclamation mark, in the accent colour.
QPixmap warningSymbol(qreal devicePixelRatio)
{
    // The symbol is 18 by 18 logical pixels, and the backing pixmap is scaled by the device pixel
    // ratio: at a ratio of 2 it holds 36 by 36 pixels and stays sharp.
    constexpr int side = 18;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(side / 2.0, 1);
    triangle.lineTo(side - 1, side - 2);
    triangle.lineTo(1, side - 2);
    triangle.closeSubpath();
    painter.fillPath(triangle, Caddora::accent());
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(side / 2.0, 6.5), QPointF(side / 2.0, 11));
    painter.drawPoint(QPointF(side / 2.0, 13.5));
    return pixmap;
}

} // namespace

FFmpegNoticeSection::FFmpegNoticeSection(QWidget *parent)
    : PreferencesSection(QString(), parent)
{
    auto *notice = new QFrame;
    notice->setObjectName(QStringLiteral("ffmpegNotice"));
    notice->setStyleSheet(QStringLiteral("#ffmpegNotice { background: %1; border-radius: 8px; }")
                              .arg(Caddora::css(Caddora::accentSoft())));

    auto *symbol = new QLabel;
    symbol->setPixmap(warningSymbol(devicePixelRatioF()));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    for (QLabel *line : {text(QStringLiteral("FFmpeg is required"), 13, Caddora::ink(), true),
                         text(QStringLiteral("Conversions won't work until FFmpeg is installed."),
                              11, Caddora::muted())}) {
        // Wrapping is off, so each text keeps to one row, and the stretch after the texts takes
        // the spare width.
        line->setWordWrap(false);
        texts->addWidget(line);
    }

    QPushButton *install = tintedButton(QStringLiteral("Install FFmpeg"), true);
    connect(install, &QPushButton::clicked, this, &FFmpegNoticeSection::installRequested);

    QHBoxLayout *layout = row(10);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(symbol);
    layout->addLayout(texts);
    layout->addStretch();
    layout->addWidget(install);
    notice->setLayout(layout);
    body()->addWidget(notice);
}

} // namespace caddora::app
