/*
 * Builds the Export tab's last row, the site link, a selectable support address and the app
 * version, and opens the built-in site address through the context when the link is clicked.
 */
#include "ExportFooter.h"

#include "AppVersion.h"
#include "BuildConfig.h"
#include "ButtonStyle.h"
#include "ExportTabContext.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace caddora::export_tab {

using ui::Caddora;

ExportFooter::ExportFooter(ExportTabContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_site(ui::ButtonStyle::borderless(QUrl(siteAddress()).host() + QStringLiteral(" ↗"),
                                         Caddora::accent(), 11, QFont::Bold))
{
    m_site->setObjectName(QStringLiteral("siteLink"));
    auto *support = ui::TextStyle::label(QString::fromUtf8(build::supportEmail), 10,
                                         Caddora::muted());
    support->setContentsMargins(12, 0, 12, 0);
    // Selectable so the address can be copied; it opens nothing.
    support->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->addWidget(m_site, 0, Qt::AlignVCenter);
    row->addWidget(support, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(ui::TextStyle::label(QStringLiteral("v") + ui::AppVersion::version(), 10,
                                        Caddora::muted()),
                   0, Qt::AlignVCenter);
    connect(m_site, &QPushButton::clicked, this, &ExportFooter::openSite);
}

QString ExportFooter::siteAddress()
{
    return QString::fromUtf8(build::makerSite);
}

void ExportFooter::openSite()
{
    // StrictMode refuses addresses with invalid characters; a relative address parses but has no
    // scheme and is refused as well.
    const QUrl url(siteAddress(), QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty())
        m_context.openURL(url);
}

} // namespace caddora::export_tab
