// An upload's multipart/form-data body as the stand-in service receives it: the named part is
// copied out whole, or the reader refuses the body and leaves no file behind.

#include "FuzzSupport.h"

#include "MultipartReader.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace caddora::service;

namespace {
QTemporaryDir *folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    const QByteArray contentType = input.takeField();
    QByteArray body = input.takeRest();

    const QByteArray boundary = MultipartReader::boundary(contentType);
    FUZZ_CHECK(boundary.size() <= 70);
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    const QString destination = folder->filePath(QStringLiteral("part"));
    MultipartReader::Part part;
    QString error;
    const bool ok =
        MultipartReader::extract(device, boundary, "file", destination, &part, &error);
    if (ok) {
        FUZZ_CHECK(QFileInfo(destination).size() == part.size);
        FUZZ_CHECK(part.size <= body.size());
        QFile::remove(destination);
    } else {
        FUZZ_CHECK(!error.isEmpty() && !QFile::exists(destination));
    }
    return 0;
}
