// Preloaded into a child process to kill it at an exact step of its file work: the variable
// CADDORA_KILL_AT holds "<call>:<path suffix>" (call "rename" or "mkdir"), and the call on a
// path ending so ends the process with SIGKILL before it happens.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

bool killsAt(const char *call, const char *path)
{
    const char *target = std::getenv("CADDORA_KILL_AT");
    const size_t callLength = std::strlen(call);
    if (!target || !path || std::strncmp(target, call, callLength) != 0 ||
        target[callLength] != ':')
        return false;
    const char *suffix = target + callLength + 1;
    const size_t suffixLength = std::strlen(suffix);
    const size_t pathLength = std::strlen(path);
    return pathLength >= suffixLength && std::strcmp(path + pathLength - suffixLength, suffix) == 0;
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
