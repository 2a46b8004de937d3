/*
 * Builds the three TemplateError kinds through named factories, each with its own fixed English
 * description.
 */
#include "TemplateError.h"

namespace caddora::convert {

// m_what is declared after m_description, so the UTF-8 copy is made from the text already set, and
// what() returns a pointer that lives as long as the error.
TemplateError::TemplateError(Kind kind, QString word, QString description)
    : m_kind(kind)
    , m_word(std::move(word))
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{}

TemplateError TemplateError::unknownPlaceholder(const QString &word)
{
    return TemplateError(Kind::unknownPlaceholder, word,
                         QStringLiteral("The script uses an unsupported placeholder in '") + word +
                             QStringLiteral("'."));
}

TemplateError TemplateError::notFFmpeg()
{
    // No word is stored for this kind, so word() is empty.
    return TemplateError(Kind::notFFmpeg, {},
                         QStringLiteral("The script does not start with an ffmpeg command."));
}

TemplateError TemplateError::controlCharacters()
{
    return TemplateError(Kind::controlCharacters, {},
                         QStringLiteral("The script contains unsupported control characters."));
}

} // namespace caddora::convert
