#pragma once

#include "EngineFixture.h"
#include "ExportTabContext.h"
#include "NuendoEngineManager.h"
#include "SessionStore.h"

#include <QSignalSpy>

#include <memory>

namespace caddora::test {

// The engine's log once its queued lines have arrived: waits for the next flush, a few flush
// delays at most, so a line logged just before is in it and a line that should not come had
// its chance to show.
inline QString settledLog(exporting::NuendoEngineManager &engine)
{
    QSignalSpy spy(&engine, &exporting::NuendoEngineManager::logChanged);
    spy.wait(exporting::NuendoEngineManager::logFlushDelayMs * 4);
    return engine.log();
}

// A fresh stand-in engine per test with an engine client and an Export tab context of its own,
// and a folder for the projects the test writes.
class ExportTabFixture
{
public:
    bool start()
    {
        if (!m_service.startEngine())
            return false;
        m_store = std::make_unique<core::SessionStore>();
        m_engine = std::make_unique<exporting::NuendoEngineManager>();
        m_context = std::make_unique<export_tab::ExportTabContext>(*m_store, *m_engine);
        return true;
    }
    void stop()
    {
        m_context.reset();
        m_engine.reset();
        m_store.reset();
        m_service.stopService();
    }

    [[nodiscard]] EngineFixture &service() { return m_service; }
    [[nodiscard]] exporting::NuendoEngineManager &engine() const { return *m_engine; }
    [[nodiscard]] export_tab::ExportTabContext &context() const { return *m_context; }
    [[nodiscard]] QString log() const { return settledLog(*m_engine); }

private:
    EngineFixture m_service;
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<exporting::NuendoEngineManager> m_engine;
    std::unique_ptr<export_tab::ExportTabContext> m_context;
};

} // namespace caddora::test
