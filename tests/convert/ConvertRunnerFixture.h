#pragma once

#include "StandInFixture.h"

// The conversion queue tests' fixture: a fresh stand-in service on loopback with the session
// store pointed at it, the diagnostics lines of the test, and small helpers around a runner.

#include "ConvertRunner.h"

#include "DiagnosticsLogger.h"
#include "Preset.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <memory>

namespace caddora::test {

class ConvertRunnerFixture : public StandInFixture
{
public:
    bool start()
    {
        if (!startService())
            return false;
        m_store = std::make_unique<core::SessionStore>();
        return true;
    }

    core::SessionStore &store() { return *m_store; }

    // Signs the store in with the development key; true when it ends connected.
    bool signIn()
    {
        QCoro::waitFor(m_store->connect(service::StandInService::developmentKey()));
        return m_store->state().isConnected();
    }

    [[nodiscard]] QStringList lines(const QString &category = QStringLiteral("convert")) const
    {
        return StandInFixture::lines(category);
    }

    // Runs the queue to its end.
    void runToEnd(convert::ConvertRunner &runner, const QList<core::Preset> &presets,
                  const QString &ffmpeg)
    {
        QCoro::waitFor(runner.run(presets, ffmpeg, m_store.get()));
    }

    static core::Preset script(const QString &id, const QString &kind, const QString &command,
                               const QString &outputExt, const QString &suffix = {})
    {
        core::Preset preset;
        preset.id = id;
        preset.name = id;
        preset.kind = kind;
        preset.command = command;
        preset.outputExt = outputExt;
        preset.suffix = suffix;
        return preset;
    }

    // The entries a run may leave behind by mistake.
    static QStringList temporaryEntries(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral(".caddora-tmp-*")},
                                      QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    static QStringList identity(const QStringList &paths) { return paths; }

private:
    std::unique_ptr<core::SessionStore> m_store;
};

} // namespace caddora::test
