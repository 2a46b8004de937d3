#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace caddora::service {

// Reads a multipart/form-data body as a stream and copies one named part into a file, so that
// bodies of any size pass through a small buffer.
namespace MultipartReader {

struct Part
{
    QString fileName; // the part's "filename" parameter, as sent
    qint64 size = 0;
};

// The boundary parameter of a multipart/form-data Content-Type; empty when there is none.
[[nodiscard]] QByteArray boundary(const QByteArray &contentType);

// Copies the content of the first part named `partName` to `destinationPath`. Returns false
// with `error` set when the body is malformed or has no such part (the destination is then
// removed).
[[nodiscard]] bool extract(QIODevice &body, const QByteArray &boundary, const QByteArray &partName,
                           const QString &destinationPath, Part *part, QString *error);

} // namespace MultipartReader

} // namespace caddora::service
