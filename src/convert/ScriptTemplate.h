#pragma once

#include "TemplateError.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::convert {

// The service's conversion scripts carry their ffmpeg command as a one-line template. It is
// never handed to a shell: it is split into words here, its placeholders are filled in and the
// words become the argument list of the ffmpeg the application runs.
namespace ScriptTemplate {

// Splits a template into words the way a small shell would: apostrophes and double quotes
// group, a backslash escapes the next character outside apostrophes. Never fails; an unclosed
// quote simply runs to the end.
[[nodiscard]] QStringList tokenize(const QString &script);

// The ffmpeg arguments (without the program) of a template: "{input}", "{output_base}",
// "{gain}" (as %.2f) and "{acodec}" are filled in, in one pass over the template's own words,
// so text that comes from a path is never substituted again. "-map_metadata 0" and, when asked,
// "-write_bext 1" are added before the output unless the template sets them. Throws
// TemplateError.
[[nodiscard]] QStringList buildArguments(const QString &script, const QString &inputPath,
                                         const QString &outputBasePath, std::optional<double> gain,
                                         const std::optional<QString> &acodec, bool writeBext);

} // namespace ScriptTemplate
} // namespace caddora::convert
