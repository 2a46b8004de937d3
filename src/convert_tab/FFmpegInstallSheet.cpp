#include "FFmpegInstallSheet.h"

#include "FFmpegInstaller.h"
#include "FFmpegLocator.h"
#include "FileChooser.h"
#include "Theme.h"
#include "ValueChange.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::convert_tab {

namespace {

using convert::FFmpegInstaller;
using ui::Caddora;

constexpr int sheetWidth = 460;
constexpr int margin = 24;
constexpr int itemSpacing = 14;
constexpr int buttonSpacing = 8;
constexpr int symbolPoints = 34;

// A filled circle with a downward arrow, in the accent colour.
QPixmap downloadSymbol(qreal devicePixelRatio)
{
    const int side = symbolPoints * 4 / 3; // points to pixels at 96 dpi
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Caddora::accent());
    painter.drawEllipse(QRectF(0, 0, side, side));
    const qreal mid = side / 2.0;
    QPen arrowPen(Caddora::card(), side / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(arrowPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(mid, side * 0.25), QPointF(mid, side * 0.72));
    QPainterPath head;
    head.moveTo(side * 0.32, side * 0.55);
    head.lineTo(mid, side * 0.73);
    head.lineTo(side * 0.68, side * 0.55);
    painter.drawPath(head);
    return pixmap;
}

QLabel *textLabel(const QString &text, int points, const QColor &color, bool bold = false)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; font-weight: %3;")
                             .arg(Caddora::css(color), QString::number(points),
                                  QLatin1String(bold ? "bold" : "normal")));
    return label;
}

} // namespace

FFmpegInstallSheet::FFmpegInstallSheet(InstalledCallback onInstalled, QWidget *parent)
    : QDialog(parent)
    , m_installer(new FFmpegInstaller(this))
    , m_onInstalled(std::move(onInstalled))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setObjectName(QStringLiteral("ffmpegInstallSheet"));
    setStyleSheet(QStringLiteral("#ffmpegInstallSheet { background: %1; }")
                      .arg(Caddora::css(Caddora::card())));
    buildContent();
    connect(m_installer, &FFmpegInstaller::changed, this, &FFmpegInstallSheet::render);
    ui::onValueChange(
        this, m_installer, &FFmpegInstaller::changed, [this] { return m_installer->installed(); },
        [this](const std::optional<QString> &binary) {
            if (binary)
                installed(*binary);
        });
    render();
}

void FFmpegInstallSheet::buildContent()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(itemSpacing);

    auto *symbol = new QLabel;
    symbol->setPixmap(downloadSymbol(devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    column->addWidget(symbol);
    column->addWidget(textLabel(QStringLiteral("FFmpeg is required"), 20, Caddora::ink(), true));
    column->addWidget(textLabel(
        QStringLiteral("Caddora can't convert anything without FFmpeg. Click the button below to "
                       "download it from Caddora — the download is SHA-256 verified and installed "
                       "automatically."),
        13, Caddora::muted()));

    m_busyRow = new QWidget;
    auto *busyLayout = new QHBoxLayout(m_busyRow);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    m_busy = new QProgressBar;
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(48, 8);
    m_busyLabel = new QLabel;
    busyLayout->addStretch();
    busyLayout->addWidget(m_busy);
    busyLayout->addWidget(m_busyLabel);
    busyLayout->addStretch();
    column->addWidget(m_busyRow);

    m_failure = textLabel(QString(), 12, Caddora::errRed());
    column->addWidget(m_failure);
    column->addWidget(buildButtons());
}

QWidget *FFmpegInstallSheet::buildButtons()
{
    auto *buttons = new QWidget;
    auto *layout = new QVBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(buttonSpacing);

    m_install = new QPushButton(QStringLiteral("Install FFmpeg"));
    m_install->setDefault(true);
    m_install->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: %2; font-size: 13pt; font-weight: bold;"
            " border: none; border-radius: 6px; padding: 6px 16px; }"
            " QPushButton:disabled { background: %3; }")
            .arg(Caddora::css(Caddora::accent()), Caddora::css(Caddora::card()),
                 Caddora::css(Caddora::disabled())));
    connect(m_install, &QPushButton::clicked, this, &FFmpegInstallSheet::installRecommended);
    layout->addWidget(m_install, 0, Qt::AlignHCenter);

    m_use = new QPushButton(QStringLiteral("Use…"));
    connect(m_use, &QPushButton::clicked, this, &FFmpegInstallSheet::pickExisting);
    layout->addWidget(m_use, 0, Qt::AlignHCenter);

    const QString systemFFmpeg = QString::fromLatin1(convert::FFmpegLocator::systemFFmpegPath);
    if (convert::FFmpegLocator::isExecutableFile(systemFFmpeg)) {
        m_system = new QPushButton(QStringLiteral("Add System FFmpeg"));
        connect(m_system, &QPushButton::clicked, this,
                [this, systemFFmpeg] { adopt(systemFFmpeg); });
        layout->addWidget(m_system, 0, Qt::AlignHCenter);
    }

    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &FFmpegInstallSheet::reject);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    return buttons;
}

void FFmpegInstallSheet::render()
{
    const FFmpegInstaller::Phase phase = m_installer->phase();
    using Kind = FFmpegInstaller::Phase::Kind;
    m_busyRow->setVisible(phase.isBusy());
    if (phase.kind == Kind::downloading)
        m_busyLabel->setText(QStringLiteral("Downloading ffmpeg…"));
    else if (phase.kind == Kind::extracting)
        m_busyLabel->setText(
            QStringLiteral("Installing into Application Support/Caddora/FFmpegTools…"));
    m_failure->setVisible(phase.kind == Kind::failed);
    m_failure->setText(phase.message);

    for (QPushButton *button : {m_install, m_use, m_system}) {
        if (button)
            button->setEnabled(!phase.isBusy());
    }
}

void FFmpegInstallSheet::installRecommended()
{
    m_installer->installRecommended();
}

void FFmpegInstallSheet::pickExisting()
{
    QFileDialog panel(this, QStringLiteral("Choose an ffmpeg binary to copy into Application "
                                           "Support/Caddora/FFmpegTools."));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use"));
    ui::FileChooser::prepare(panel);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    adopt(panel.selectedFiles().constFirst());
}

void FFmpegInstallSheet::adopt(const QString &binary)
{
    m_installer->adopt(binary);
}

void FFmpegInstallSheet::reject()
{
    m_installer->cancel();
    QDialog::reject();
}

void FFmpegInstallSheet::installed(const QString &binary)
{
    if (m_onInstalled)
        m_onInstalled(binary);
    accept();
}

} // namespace caddora::convert_tab
