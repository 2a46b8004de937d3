#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <exception>

namespace caddora::core {

// A file-system failure passed on unchanged: Qt's file error code and its description.
class FileError : public std::exception
{
public:
    FileError(QFileDevice::FileError code, const QString &message);
    // Takes the error of a failed operation on this file.
    [[nodiscard]] static FileError from(const QFileDevice &file);

    [[nodiscard]] QFileDevice::FileError code() const { return m_code; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QFileDevice::FileError m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace caddora::core
