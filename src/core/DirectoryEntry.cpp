/*
 * Classifies one folder entry from the type readdir reports, calling fstatat only for links and
 * unknown types; a link is then stat'ed again, following it, to see its target.
 */
#include "DirectoryEntry.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace caddora::core::DirectoryEntry {

namespace {

Kind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return Kind::Folder;
    return S_ISREG(mode) ? Kind::RegularFile : Kind::OtherFile;
}

} // namespace

Kind kindOf(int dirFd, const dirent &entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return Kind::Folder;
    case DT_REG:
        return Kind::RegularFile;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return Kind::OtherFile;
    }
    struct stat info;
    if (::fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Skipped;
    if (!S_ISLNK(info.st_mode))
        return kindOfMode(info.st_mode);
    // A dangling link makes this call fail and a link to a folder is refused; both give Skipped.
    if (::fstatat(dirFd, entry.d_name, &info, 0) != 0 || S_ISDIR(info.st_mode))
        return Kind::Skipped;
    return kindOfMode(info.st_mode);
}

} // namespace caddora::core::DirectoryEntry
