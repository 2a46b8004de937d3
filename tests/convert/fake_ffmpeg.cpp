// A stand-in for ffmpeg in the process-layer tests. What it does is chosen per test through
// its environment:
//   FAKE_FFMPEG_ARGS_LOG     append the arguments, tab-separated, as one line to this file
//   FAKE_FFMPEG_STDOUT       print this file's bytes on standard output
//   FAKE_FFMPEG_STDERR       print this file's bytes on standard error
//   FAKE_FFMPEG_STDERR_SPLIT write only the first N of those bytes, pause, then the rest
//   FAKE_FFMPEG_IGNORE_TERM  "1": ignore the terminate request, noting it in FAKE_FFMPEG_TERM_MARK
//   FAKE_FFMPEG_OUTPUT_PREFIX write a small file at the last argument when its file name
//                            begins with this text (the output a conversion names)
//   FAKE_FFMPEG_READY        create this file once the output above is written
//   FAKE_FFMPEG_SLEEP_MS     then wait this long
//   FAKE_FFMPEG_EXIT         exit with this status (0 when unset)
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char *termMark = nullptr;

void noteTerm(int)
{
    if (!termMark)
        return;
    const int fd = ::open(termMark, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t ignored = ::write(fd, "term\n", 5);
        ::close(fd);
    }
}

void sleepMs(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

std::string readFile(const char *path)
{
    std::string bytes;
    if (FILE *file = std::fopen(path, "rb")) {
        char buffer[65536];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

void writeOutput(const char *prefix, int argc, char **argv)
{
    if (argc < 2)
        return;
    const std::string path = argv[argc - 1];
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.compare(0, std::strlen(prefix), prefix) != 0)
        return;
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fputs("fake output\n", file);
        std::fclose(file);
    }
}

void logArguments(const char *path, int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += '\t';
        line += argv[i];
    }
    line += '\n';
    if (FILE *file = std::fopen(path, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (const char *log = std::getenv("FAKE_FFMPEG_ARGS_LOG"))
        logArguments(log, argc, argv);
    if (const char *ignore = std::getenv("FAKE_FFMPEG_IGNORE_TERM");
        ignore && std::strcmp(ignore, "1") == 0) {
        termMark = std::getenv("FAKE_FFMPEG_TERM_MARK");
        struct sigaction action
        {
        };
        action.sa_handler = noteTerm;
        sigaction(SIGTERM, &action, nullptr);
    }
    if (const char *outPath = std::getenv("FAKE_FFMPEG_STDOUT")) {
        const std::string bytes = readFile(outPath);
        writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
    }
    if (const char *errPath = std::getenv("FAKE_FFMPEG_STDERR")) {
        const std::string bytes = readFile(errPath);
        size_t split = bytes.size();
        if (const char *at = std::getenv("FAKE_FFMPEG_STDERR_SPLIT"))
            split = std::min(bytes.size(), size_t(std::strtoul(at, nullptr, 10)));
        writeAll(STDERR_FILENO, bytes.data(), split);
        if (split < bytes.size()) {
            sleepMs(200);
            writeAll(STDERR_FILENO, bytes.data() + split, bytes.size() - split);
        }
    }
    if (const char *prefix = std::getenv("FAKE_FFMPEG_OUTPUT_PREFIX"))
        writeOutput(prefix, argc, argv);
    if (const char *ready = std::getenv("FAKE_FFMPEG_READY"))
        ::close(::open(ready, O_WRONLY | O_CREAT, 0644));
    if (const char *sleep = std::getenv("FAKE_FFMPEG_SLEEP_MS"))
        sleepMs(std::strtol(sleep, nullptr, 10));
    const char *status = std::getenv("FAKE_FFMPEG_EXIT");
    return status ? std::atoi(status) : 0;
}
