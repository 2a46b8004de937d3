// Preloaded into a child process to kill it at an exact step of its file work: the variable
// CADDORA_KILL_AT holds "<call>:<path end>" (a shell pattern), and the call on a path ending so
// ends the process with SIGKILL. The calls: "rename", "mkdir" and "unlinkat" (killed before they
// happen) and "exchanged" (killed right after an exchange of two folders into a path ending so).
// With CADDORA_REFUSE_EXCHANGE set, every exchange fails with EINVAL, as on a file system without
// it.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool killsAt(const char *call, const char *path)
{
    const char *target = std::getenv("CADDORA_KILL_AT");
    const size_t callLength = std::strlen(call);
    if (!target || !path || std::strncmp(target, call, callLength) != 0 ||
        target[callLength] != ':')
        return false;
    // The path's end is matched as a shell pattern ("*" also matches "/").
    std::string pattern = "*";
    pattern += target + callLength + 1;
    return ::fnmatch(pattern.c_str(), path, 0) == 0;
}

template <typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char *from, const char *to)
{
    if (killsAt("rename", from))
        raise(SIGKILL);
    return next<int (*)(const char *, const char *)>("rename")(from, to);
}

extern "C" int mkdir(const char *path, mode_t mode)
{
    if (killsAt("mkdir", path))
        raise(SIGKILL);
    return next<int (*)(const char *, mode_t)>("mkdir")(path, mode);
}

extern "C" int unlinkat(int folder, const char *path, int flags)
{
    if (killsAt("unlinkat", path))
        raise(SIGKILL);
    return next<int (*)(int, const char *, int)>("unlinkat")(folder, path, flags);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned int flags)
{
    if ((flags & RENAME_EXCHANGE) != 0 && std::getenv("CADDORA_REFUSE_EXCHANGE")) {
        errno = EINVAL;
        return -1;
    }
    const int result = next<int (*)(int, const char *, int, const char *, unsigned int)>(
        "renameat2")(fromFolder, from, toFolder, to, flags);
    if (result == 0 && (flags & RENAME_EXCHANGE) != 0 && killsAt("exchanged", to))
        raise(SIGKILL);
    return result;
}
