// The conversion script's command template comes from the service and the paths from the
// user's files: splitting and filling it either gives an argument list ffmpeg can take or
// fails with a template error.

#include "FuzzSupport.h"

#include "ScriptTemplate.h"
#include "TemplateError.h"

using namespace caddora::convert;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    const uint8_t flags = input.takeByte();
    const QString inputPath = QString::fromUtf8(input.takeField());
    const QString outputBase = QString::fromUtf8(input.takeField());
    const QString acodec = QString::fromUtf8(input.takeField());
    const QString script = QString::fromUtf8(input.takeRest());
    const std::optional<double> gain =
        flags & 1 ? std::optional<double>(double(int8_t(flags)) / 7.0) : std::nullopt;

    for (const QString &word : ScriptTemplate::tokenize(script))
        FUZZ_CHECK(!word.isEmpty());
    try {
        const QStringList arguments = ScriptTemplate::buildArguments(
            script, inputPath, outputBase, gain,
            flags & 2 ? std::optional<QString>(acodec) : std::nullopt, flags & 4);
        FUZZ_CHECK(arguments.contains(QStringLiteral("-map_metadata")));
        for (const QString &argument : arguments) {
            // A line break or a leftover placeholder never reaches ffmpeg.
            FUZZ_CHECK(!argument.contains(u'\n') && !argument.contains(u'\r'));
            FUZZ_CHECK(!argument.contains(u'{') && !argument.contains(u'}'));
        }
    } catch (const TemplateError &) {
    }
    return 0;
}
