#include "NprScenario.h"

#include "NprFixtureMedia.h"

#include <QFile>

namespace caddora::test {

NprScenario::NprScenario(const QByteArray &json)
    : m_json(json)
    , m_fixture(service::NprFixture::read(fixtureBytes(json)))
{}

QByteArray NprScenario::fixtureBytes(const QByteArray &json)
{
    return QByteArray(service::NprFixture::header) + '\n' + json;
}

exporting::NprParseResult NprScenario::answer(const QByteArray &json)
{
    return exporting::NprParseResult::decode(service::NprFixture::answer(fixtureBytes(json)).body);
}

bool NprScenario::writeProject(const QString &path, const QByteArray &json)
{
    QFile file(path);
    // True only when the file opens, the full byte count is written and the flush succeeds, so a
    // short write gives false.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(fixtureBytes(json)) == fixtureBytes(json).size() && file.flush();
}

bool NprScenario::writeProject(const QString &path) const
{
    return writeProject(path, m_json);
}

QStringList NprScenario::createMedia(const QString &folder) const
{
    return service::NprFixtureMedia::create(m_fixture, folder);
}

} // namespace caddora::test
