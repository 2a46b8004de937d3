#pragma once

// The export action tests' fixture: the stand-in service and parse engine on loopback, a signed-in
// session store, the Export tab built on them with its file panels answered by the test, and a
// project of the scenario builder with its generated media beside it.

#include "Await.h"
#include "ConvertTestSupport.h"
#include "EngineFixture.h"
#include "ExportTabFixture.h"

#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "NuendoEngineManager.h"
#include "NuendoExportView.h"
#include "ProjectOpening.h"
#include "SessionStore.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <memory>

namespace caddora::test {

class ExportActionFixture : public EngineFixture
{
public:
    using Engine = exporting::NuendoEngineManager;

    bool start()
    {
        if (!startEngine())
            return false;
        m_projects = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<core::SessionStore>();
        m_engine = std::make_unique<Engine>();
        m_view = std::make_unique<export_tab::NuendoExportView>(*m_store, *m_engine);
        export_tab::ExportTabContext::Choosers choosers;
        choosers.openFile = [this](QWidget *, const QString &message, const QString &filter) {
            offered << message + u'|' + filter;
            return fileAnswer;
        };
        choosers.openFolder = [](QWidget *, const QString &) { return std::optional<QString>(); };
        choosers.save = [](QWidget *, const auto &) { return std::optional<QString>(); };
        context().setChoosers(choosers);
        return true;
    }
    void stop()
    {
        m_view.reset();
        m_engine.reset();
        m_store.reset();
        m_projects.reset();
        stopService();
    }

    // A fresh folder per test for the scenario's project, its media and its exports (the
    // service's folder() lives as long as the fixture).
    QString projectFolder() const { return m_projects->path(); }

    core::SessionStore &store() { return *m_store; }
    Engine &engine() { return *m_engine; }
    export_tab::NuendoExportView &view() { return *m_view; }
    export_tab::ExportTabContext &context() { return m_view->context(); }

    bool signIn()
    {
        await(m_store->connect(service::StandInService::developmentKey()));
        return m_store->state().isConnected();
    }

    // Writes the project with its media beside it, lets the test change the media, and opens the
    // project through the tab; the path, empty when something failed.
    QString openScenario(const QByteArray &json,
                         const std::function<bool(const QDir &)> &prepare = {})
    {
        const QString path = writeScenario(json, prepare);
        if (path.isEmpty())
            return {};
        await(export_tab::openProject(context(), path));
        return context().engine().state().doneResult() ? path : QString();
    }
    // Writes the project with its media and chooses it with the Files card's button; the
    // matching goes on after this returns.
    QString chooseScenario(const QByteArray &json, const std::function<bool(const QDir &)> &prepare)
    {
        const QString path = writeScenario(json, prepare);
        if (path.isEmpty())
            return {};
        auto *choose = m_view->findChild<QPushButton *>(QStringLiteral("chooseProject"));
        if (!choose)
            return {};
        fileAnswer = path;
        choose->click();
        fileAnswer.reset();
        return path;
    }

    QList<exporting::NuendoMarker> visibleMarkers()
    {
        return export_tab::MarkerRows::visibleMarkers(context());
    }
    void tickAll()
    {
        for (const exporting::NuendoMarker &marker : visibleMarkers())
            context().state().checkedKeys.insert(marker.id());
        context().notifyStateChanged();
    }

    QString log() { return settledLog(*m_engine); }

    std::optional<QString> fileAnswer;
    QStringList offered;

private:
    // Writes the project with its media beside it and lets the test change the media; the
    // project's path, empty when something failed.
    QString writeScenario(const QByteArray &json, const std::function<bool(const QDir &)> &prepare)
    {
        const QString path = QDir(projectFolder()).filePath(QStringLiteral("p.npr"));
        if (!NprScenario::writeProject(path, json) ||
            NprScenario(json).createMedia(projectFolder()).isEmpty())
            return {};
        if (prepare && !prepare(QDir(projectFolder())))
            return {};
        return path;
    }

    std::unique_ptr<QTemporaryDir> m_projects;
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<export_tab::NuendoExportView> m_view;
};

} // namespace caddora::test
