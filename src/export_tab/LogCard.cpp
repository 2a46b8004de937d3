#include "LogCard.h"

#include "ExportTabContext.h"
#include "NuendoEngineManager.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace caddora::export_tab {

using ui::Caddora;

QString newestFirstLog(const QString &log)
{
    QStringList lines = log.split(u'\n');
    // Every line written ends in a newline: the empty piece after the last one is no line, and
    // shown first it would leave a blank band above the newest line.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    std::reverse(lines.begin(), lines.end());
    return lines.join(u'\n');
}

LogCard::LogCard(ExportTabContext &context, QWidget *parent)
    : ExportCard(parent)
    , m_context(context)
    , m_text(new QPlainTextEdit)
{
    setObjectName(QStringLiteral("logCard"));
    m_text->setObjectName(QStringLiteral("logText"));
    // Read-only selects with the mouse and copies, without a text caret.
    m_text->setReadOnly(true);
    m_text->setFixedHeight(120);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui::TextStyle::setMonospaceFont(m_text, 11);
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: none; }")
                              .arg(Caddora::css(Caddora::muted()), Caddora::css(Caddora::card())));
    content()->addWidget(microLabel(QStringLiteral("Log")));
    content()->addWidget(m_text);
    connect(&m_context.engine(), &exporting::NuendoEngineManager::logChanged, this,
            &LogCard::render);
    render();
}

QString LogCard::text() const
{
    return m_text->toPlainText();
}

void LogCard::render()
{
    const QString &log = m_context.engine().log();
    m_text->setPlainText(log.isEmpty() ? QStringLiteral("No activity yet.") : newestFirstLog(log));
}

} // namespace caddora::export_tab
