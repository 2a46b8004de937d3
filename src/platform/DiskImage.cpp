#include "DiskImage.h"

#include "ArchiveExtraction.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace caddora::platform {

std::optional<QString> mountImage(const QString &imagePath, QString *error)
{
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/caddora-image-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        if (error)
            *error = QStringLiteral("cannot create a folder for the image");
        return std::nullopt;
    }
    const QString mountPoint = QFile::decodeName(folder);
    ExtractionRules rules;
    rules.format = ExtractionRules::Format::tarGz;
    rules.linksInside = true;
    rules.keepExecutable = true;
    rules.maxBytes = maxImageBytes;
    rules.maxArchiveBytes = maxImageBytes;
    if (!extractArchive(imagePath, mountPoint, rules, error)) {
        detachImage(mountPoint);
        return std::nullopt;
    }
    return mountPoint;
}

bool detachImage(const QString &mountPoint)
{
    return QDir(mountPoint).removeRecursively();
}

} // namespace caddora::platform
