/*
 * Lays out a settings group as an optional bold heading over a rounded, bordered card. The card's
 * inner vertical layout is the body that subclasses fill. Static helpers make labels, rows and
 * accent-tinted buttons, so every section uses the same sizes and Caddora theme colours.
 */
#include "PreferencesSection.h"

#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

PreferencesSection::PreferencesSection(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_body(new QVBoxLayout)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("preferencesCard"));
    card->setStyleSheet(QStringLiteral("#preferencesCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 8px; }")
                            .arg(Caddora::css(Caddora::card()), Caddora::css(Caddora::line())));
    m_body->setContentsMargins(12, 10, 12, 10);
    m_body->setSpacing(8);
    card->setLayout(m_body);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // With an empty title the card is the only item, as in the ffmpeg notice.
    if (!title.isEmpty()) {
        QLabel *heading = text(title, 13, Caddora::ink(), true);
        heading->setObjectName(QStringLiteral("sectionTitle"));
        layout->addWidget(heading);
    }
    layout->addWidget(card);
}

QLabel *PreferencesSection::text(const QString &text, int pixelSize, const QColor &colour,
                                 bool bold)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    // Labels wrap by default; callers that need a single line turn wrapping off afterwards.
    label->setWordWrap(true);
    setColour(label, colour);
    return label;
}

QHBoxLayout *PreferencesSection::row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton *PreferencesSection::tintedButton(const QString &text, bool prominent, int pixelSize)
{
    auto *button = new QPushButton(text);
    button->setStyleSheet(tintedButtonStyle(prominent, pixelSize));
    return button;
}

QString PreferencesSection::tintedButtonStyle(bool prominent, int pixelSize)
{
    const QString accent = Caddora::css(Caddora::accent());
    // Prominent gives an accent background with white text, otherwise a soft accent background
    // with accent text; both get an accent border, and disabled buttons use the disabled colour
    // for background and border.
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 5px; padding: 3px 10px; font-size: %4px; }"
                       " QPushButton:disabled { background: %5; border-color: %5; }")
            .arg(prominent ? accent : Caddora::css(Caddora::accentSoft()),
                 prominent ? QStringLiteral("white") : accent, accent, QString::number(pixelSize),
                 Caddora::css(Caddora::disabled()));
}

void PreferencesSection::setColour(QLabel *label, const QColor &colour)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Caddora::css(colour)));
}

} // namespace caddora::app
