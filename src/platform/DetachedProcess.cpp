/*
 * Starts a program through a double fork: the intermediate child calls setsid and forks the
 * grandchild that execs the program, then exits at once so the parent's waitpid returns quickly. A
 * close-on-exec pipe carries back the errno of a failed exec or second fork; a successful exec
 * closes the pipe with nothing written, which the parent reads as success.
 */
#include "DetachedProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace caddora::platform {

namespace {

// Only async-signal-safe calls from here on: this runs between fork and exec.
[[noreturn]] void runGrandchild(const std::vector<char *> &argv, int devNull, int errorPipe)
{
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The signal mask and ignored signals survive exec, so both are reset for the program to start
    // with default signal handling.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    // Reached only when execv failed.
    const int code = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &code, sizeof code);
    ::_exit(127);
}

} // namespace

bool startDetachedSession(const QString &program, const QStringList &arguments, QString *error)
{
    // The argument bytes are prepared before fork so the children only use memory that already
    // exists; argv points into storage, which must stay alive until the exec.
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        storage.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
        // The intermediate child leads a new session and leaves at once, so the program is
        // adopted by init and never waits as a zombie of ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            runGrandchild(argv, devNull, errorPipe[1]);
        if (grandchild < 0) {
            const int code = errno;
            [[maybe_unused]] const ssize_t written = ::write(errorPipe[1], &code, sizeof code);
        }
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(errorPipe[1]);
    if (devNull >= 0)
        ::close(devNull);
    // When the first fork failed its errno is the result; otherwise what the pipe carries decides.
    int code = child < 0 ? forkError : 0;
    if (child > 0) {
        int status = 0;
        // Reaps the intermediate child, which exits right after its own fork, so this never waits
        // for the program itself; EINTR retries.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ssize_t got = 0;
        do {
            // The read ends with 0 bytes once every write end is closed, which for the grandchild
            // happens on a successful exec through O_CLOEXEC. A full int means an error code was
            // sent; anything shorter counts as success.
            got = ::read(errorPipe[0], &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        if (got != ssize_t(sizeof code))
            code = 0;
    }
    ::close(errorPipe[0]);
    if (code != 0 && error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return code == 0;
}

} // namespace caddora::platform
