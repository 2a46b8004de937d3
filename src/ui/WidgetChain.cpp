/*
 * Walks from a widget up through parentWidget(), naming each by its meta-object class and joining
 * the entries with " <- ". The helper cuts namespaces off unless qualified names are asked for.
 */
#include "WidgetChain.h"

#include <QStringList>
#include <QWidget>

namespace caddora::ui::WidgetChain {

namespace {

QString className(const QWidget *widget, Names names)
{
    const QString name = QString::fromLatin1(widget->metaObject()->className());
    if (names == Names::Qualified)
        return name;
    // Keeps what follows the last "::", so "a::b::View" becomes "View"; a name without one is kept
    // whole.
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

} // namespace

QString describe(const QWidget *widget, Names names, int limit)
{
    QStringList chain;
    // A null widget or a limit of 0 gives an empty string; a negative limit runs to the top-level
    // widget.
    for (; widget && (limit < 0 || chain.size() < limit); widget = widget->parentWidget()) {
        QString entry = className(widget, names);
        if (widget->isHidden())
            entry += QStringLiteral(" (hidden)");
        if (widget->acceptDrops())
            entry += QStringLiteral(" [DROP]");
        chain.append(entry);
    }
    return chain.join(QStringLiteral(" <- "));
}

} // namespace caddora::ui::WidgetChain
