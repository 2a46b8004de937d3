// Archive extraction: whatever the archive holds, every entry it writes stays inside the
// destination folder, as a plain file or folder.

#include "FuzzSupport.h"

#include "Unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Created once in LLVMFuzzerInitialize and shared by every run; it holds only the written archive
// and the extraction folder, which each run overwrites and empties again.
QTemporaryDir *root;

// Nothing but the archive and the destination beside it; no link anywhere below.
void checkContained(const QString &destination)
{
    // The listing uses QDir's default name sort, so a clean run reads exactly "archive.zip" then
    // "out"; any entry that extraction wrote beside the destination, for example through "..",
    // makes the comparison fail.
    const QStringList beside =
        QDir(root->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot);
    FUZZ_CHECK((beside == QStringList{QStringLiteral("archive.zip"), QStringLiteral("out")}));
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        FUZZ_CHECK(!entry.isSymLink() && (entry.isFile() || entry.isDir()));
        // The canonical path resolves links and "..". The trailing '/' keeps a sibling such as
        // "out2" from passing as if it were inside "out".
        FUZZ_CHECK(entry.canonicalFilePath().startsWith(destination + u'/'));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    root = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString archive = root->filePath(QStringLiteral("archive.zip"));
    const QString destination = root->filePath(QStringLiteral("out"));
    {
        QFile file(archive);
        // Truncate keeps a shorter input from leaving the tail of the previous run's archive
        // behind.
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }
    FUZZ_CHECK(QDir().mkpath(destination));
    QString error;
    const int status = caddora::platform::unzip(archive, destination, &error);
    // A nonzero status must come with a reason in error.
    FUZZ_CHECK(status == 0 || !error.isEmpty());
    // The destination is canonicalised too, so it is compared in the same form as each entry's
    // canonical path.
    checkContained(QFileInfo(destination).canonicalFilePath());
    // Emptying the destination lets the next run start clean; mkpath recreates it.
    FUZZ_CHECK(QDir(destination).removeRecursively());
    return 0;
}
