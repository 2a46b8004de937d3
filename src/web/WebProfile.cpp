#include "WebProfile.h"

#include "DropFileScheme.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace caddora::web::WebProfile {

namespace {

// The engine writes its first settings where a profile of the name lies by default (a folder
// named after the application), before any path set afterwards applies. The application bears
// its data folder's name meanwhile, so that these files too stay in that folder.
QWebEngineProfile *madeInDataFolder(const QString &storageName)
{
    const QString applicationName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Caddora"));
    auto *profile = new QWebEngineProfile(storageName);
    QCoreApplication::setApplicationName(applicationName);
    return profile;
}

std::shared_ptr<QWebEngineProfile> make()
{
    auto *profile = madeInDataFolder(QStringLiteral("caddora"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Caddora/WebData");
    profile->setPersistentStoragePath(data);
    profile->setCachePath(data + QStringLiteral("/Cache"));
    profile->setHttpUserAgent(QString::fromLatin1(userAgent));
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // PDFs and other files the page cannot show become downloads, never a viewer.
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    DropFileScheme::of(*profile);
    return std::shared_ptr<QWebEngineProfile>(profile);
}

} // namespace

std::shared_ptr<QWebEngineProfile> shared()
{
    static std::weak_ptr<QWebEngineProfile> current;
    std::shared_ptr<QWebEngineProfile> profile = current.lock();
    if (!profile) {
        profile = make();
        current = profile;
    }
    return profile;
}

} // namespace caddora::web::WebProfile
