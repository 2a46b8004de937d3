#pragma once

// Helpers shared by the benchmarks: the isolated home, folder walks and peak memory.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace caddora::bench {

// Whether the isolated home a benchmark runs in was made; says why not on standard error.
inline bool homeReady(const QString &home)
{
    if (home.isEmpty())
        std::fputs("cannot make a temporary home\n", stderr);
    return !home.isEmpty();
}

// The bare walk: readdir with d_type, every path collected, nothing filtered or sorted.
inline void bareWalk(const QString &folder, QStringList &paths)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const QString prefix = folder + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const QString path = prefix + QFile::decodeName(name);
        if (entry->d_type == DT_DIR)
            bareWalk(path, paths);
        else
            paths.append(path);
    }
    ::closedir(dir);
}

// Writes a generated file with one system call: the trees hold tens of thousands of them.
inline bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return written;
}

// VmHWM of this process in MB (decimal), or -1 when unreadable.
inline double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024.0 / 1e6;
    }
    return -1;
}

struct Figures
{
    double best;
    double median;
};

// Best and median of the rounds: the best is the least disturbed by other work on the machine.
inline Figures figures(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2]};
}

// Fills the temporary folder with generate(root), which returns how many files it made, and
// says how long that took. False when there is no folder to fill.
template <typename Generate>
bool generateTree(const QTemporaryDir &dir, int folders, Generate generate)
{
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    const int files = generate(dir.path());
    std::printf("generated %d files in %d folders in %lld ms\n", files, folders, timer.elapsed());
    return true;
}

} // namespace caddora::bench
