#pragma once

#include "DiagnosticsLogger.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QStringList>

#include <memory>

namespace caddora::test {

// A fresh in-process stand-in per test, with fresh settings pointing the client at it and the
// diagnostics switch on, so a test can read back the lines it logged.
class StandInFixture
{
public:
    bool startService(const service::StandInService::Options &options = {})
    {
        resetUserDefaults();
        m_service = std::make_unique<service::StandInService>(options);
        if (!m_service->listen(0))
            return false;
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(QStringLiteral("baseURL"), m_service->baseUrl().toString());
        defaults.setValue(QStringLiteral("caddoraDiag"), true);
        m_logMark = core::DiagnosticsLogger::shared().buffer().size();
        return true;
    }
    void stopService() { m_service.reset(); }

    service::StandInService &service() { return *m_service; }

    // The messages logged in the category since the start, in order.
    [[nodiscard]] QStringList lines(const QString &category) const
    {
        const QString tag = QStringLiteral(" [") + category + QStringLiteral("] ");
        QStringList messages;
        for (const QString &line : core::DiagnosticsLogger::shared().buffer().mid(m_logMark)) {
            const qsizetype at = line.indexOf(tag);
            if (at >= 0)
                messages.append(line.mid(at + tag.size()).trimmed());
        }
        return messages;
    }

protected:
    std::unique_ptr<service::StandInService> m_service;
    qsizetype m_logMark = 0;
};

} // namespace caddora::test
