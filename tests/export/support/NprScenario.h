#pragma once

#include "NprFixture.h"
#include "NprParseResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace caddora::test {

// A test project for the stand-in parse engine and the media folder that goes with it: the
// same fixture the engine reads, turned into picture files of the right names and lengths and
// WAVs whose names, lengths and Broadcast Wave stamps fit the project's events and markers.
class NprScenario
{
public:
    // Throws service::NprFixture::Invalid when the JSON does not fit the fixture format.
    explicit NprScenario(const QByteArray &json);

    [[nodiscard]] static QByteArray fixtureBytes(const QByteArray &json);
    [[nodiscard]] static bool writeProject(const QString &path, const QByteArray &json);
    // The stand-in engine's answer to this fixture project, as the app decodes it.
    [[nodiscard]] static exporting::NprParseResult answer(const QByteArray &json);

    [[nodiscard]] const service::NprFixture &fixture() const { return m_fixture; }
    [[nodiscard]] bool writeProject(const QString &path) const;

    // Creates in the folder (made when missing): every picture file, every audio event's file
    // (stamped where the event's file starts on the timeline) and, for a range marker that no
    // audio event covers, "<marker name>.wav" stamped at the marker's start and as long as it.
    // Returns the file names made, empty when ffmpeg failed.
    [[nodiscard]] QStringList createMedia(const QString &folder) const;

private:
    QByteArray m_json;
    service::NprFixture m_fixture;
};

} // namespace caddora::test
