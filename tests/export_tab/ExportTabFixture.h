#pragma once

#include "EngineFixture.h"
#include "ExportTabContext.h"
#include "NuendoEngineManager.h"
#include "SessionStore.h"

#include <memory>

namespace caddora::test {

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

private:
    EngineFixture m_service;
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<exporting::NuendoEngineManager> m_engine;
    std::unique_ptr<export_tab::ExportTabContext> m_context;
};

} // namespace caddora::test
