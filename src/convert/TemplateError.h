#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace caddora::convert {

// Why a conversion script's command template was refused. what() is the fixed English
// description that the queue shows for the item.
class TemplateError : public std::exception
{
public:
    enum class Kind { unknownPlaceholder, notFFmpeg, controlCharacters };

    // The template word as written, before any substitution.
    [[nodiscard]] static TemplateError unknownPlaceholder(const QString &word);
    [[nodiscard]] static TemplateError notFFmpeg();
    [[nodiscard]] static TemplateError controlCharacters();

    [[nodiscard]] Kind kind() const { return m_kind; }
    // Only for unknownPlaceholder.
    [[nodiscard]] const QString &word() const { return m_word; }
    [[nodiscard]] const QString &description() const { return m_description; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    TemplateError(Kind kind, QString word, QString description);

    Kind m_kind;
    QString m_word;
    QString m_description;
    QByteArray m_what;
};

} // namespace caddora::convert
