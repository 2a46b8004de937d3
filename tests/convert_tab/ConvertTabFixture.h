#pragma once

// The Convert tab tests' fixture: the stand-in service on loopback with a session store
// pointed at it, a tab view whose file panels, reveal and web-tab route answer what the test
// chose, a folder for generated media, and Debian's ffmpeg as the tab's ffmpeg.

#include "ConvertTestSupport.h"

#include "ConvertView.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <memory>

namespace caddora::test {

class ConvertTabFixture
{
public:
    using Kind = convert_tab::ConvertView::Kind;

    bool start()
    {
        resetUserDefaults();
        m_service = std::make_unique<service::StandInService>();
        if (!m_service->listen(0))
            return false;
        core::UserDefaults::standard().setValue(QStringLiteral("baseURL"),
                                                m_service->baseUrl().toString());
        m_store = std::make_unique<core::SessionStore>();
        m_files = std::make_unique<QTemporaryDir>();
        ffmpeg = systemFFmpeg();
        filesAnswer.clear();
        folderAnswer.reset();
        offeredFilters.clear();
        revealed.clear();
        routed.clear();
        webTabShown = false;
        m_view = std::make_unique<convert_tab::ConvertView>(*m_store);
        m_view->setFFmpegLookup([this] { return ffmpeg; });
        m_view->setReadyWait(std::chrono::milliseconds(10), 500);
        m_view->setDialogs({
            [this](QWidget *, const QString &filter) {
                offeredFilters << filter;
                return filesAnswer;
            },
            [this](QWidget *) { return folderAnswer; },
        });
        m_view->setReveal([this](const QString &path) { revealed << path; });
        m_view->setWebDropRoute([this](const QList<QUrl> &urls) {
            if (!webTabShown)
                return false;
            routed << urls;
            return true;
        });
        return m_files->isValid();
    }
    void stop()
    {
        m_view.reset();
        m_store.reset();
        m_service.reset();
    }

    convert_tab::ConvertView &view() { return *m_view; }
    convert::ConvertRunner &runner() { return m_view->runner(); }
    core::SessionStore &store() { return *m_store; }
    service::StandInService &service() { return *m_service; }

    bool signIn()
    {
        QCoro::waitFor(m_store->connect(service::StandInService::developmentKey()));
        return m_store->state().isConnected();
    }

    // Shows the tab as the selected one, large enough for every card to be on screen.
    bool showActive()
    {
        m_view->setActive(true);
        m_view->resize(1100, 1500);
        m_view->show();
        return QTest::qWaitForWindowExposed(m_view.get());
    }

    [[nodiscard]] QString folder() const { return m_files->path(); }
    // An empty file (made with its folders) at the path relative to the test's folder.
    QString file(const QString &relative)
    {
        const QString path = m_files->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot create a test file");
        return path;
    }
    // Half a second of a 1 kHz tone at −6 dBFS, 24-bit stereo.
    QString tone(const QString &relative)
    {
        const QString path = file(relative);
        if (!generateMedia({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=1000:duration=0.5"),
                            QStringLiteral("-af"),
                            QStringLiteral("volume=-6dB,pan=stereo|c0=c0|c1=c0"),
                            QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), path}))
            qFatal("ffmpeg could not make a tone");
        return path;
    }

    // The answers the tab's hooks give, and what they were asked.
    std::optional<QString> ffmpeg;
    QList<QUrl> filesAnswer;
    std::optional<QUrl> folderAnswer;
    QStringList offeredFilters;
    QStringList revealed;
    bool webTabShown = false;
    QList<QList<QUrl>> routed;

private:
    std::unique_ptr<service::StandInService> m_service;
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<convert_tab::ConvertView> m_view;
};

} // namespace caddora::test
