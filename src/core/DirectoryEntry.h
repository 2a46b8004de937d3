#pragma once

#include <dirent.h>

namespace caddora::core::DirectoryEntry {

enum class Kind { RegularFile, OtherFile, Folder, Skipped };

// What one entry of an open folder is. Symbolic links are never followed into folders (no
// loops): a link to a regular file counts as that file, a link to a folder or a dangling link
// is skipped.
[[nodiscard]] Kind kindOf(int dirFd, const dirent &entry);

} // namespace caddora::core::DirectoryEntry
