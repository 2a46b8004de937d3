#include "NuendoSuggest.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace caddora::exporting::NuendoSuggest {

namespace {

constexpr qint64 fmtBytes = 16;
// The 64-bit time reference follows 338 bytes of description, originator, originator
// reference, origination date and time in the Broadcast Wave extension.
constexpr qint64 bextBytes = 346;
constexpr qint64 timeReferenceAt = 338;

quint32 le32(const unsigned char *bytes)
{
    return quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 |
           quint32(bytes[3]) << 24;
}

class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    ~ReadOnlyFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }

    // Up to count bytes, fewer only at the end of the file or on an error.
    qint64 read(unsigned char *into, qint64 count)
    {
        qint64 done = 0;
        while (done < count) {
            const ssize_t got = ::read(m_fd, into + done, size_t(count - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        return done;
    }
    [[nodiscard]] qint64 position() const { return ::lseek(m_fd, 0, SEEK_CUR); }
    [[nodiscard]] qint64 size() const
    {
        struct stat info;
        return ::fstat(m_fd, &info) == 0 ? qint64(info.st_size) : 0;
    }
    void seek(qint64 to) { ::lseek(m_fd, to, SEEK_SET); }

private:
    int m_fd;
};

// Which chunks one reader reads and where its walk ends.
struct Walk
{
    bool readBext;
    bool endAtData;      // else "data" is passed over like any other chunk
    bool endWhenStamped; // once the sample rate and the time reference are both known
};

struct Facts
{
    std::optional<quint32> sampleRate;
    std::optional<quint32> byteRate;
    std::optional<quint64> timeReference;
    std::optional<qint64> dataSize;
    std::optional<qint64> declaredDataSize;

    [[nodiscard]] std::optional<double> bwfStart() const
    {
        if (!sampleRate || !timeReference || *sampleRate < 1)
            return std::nullopt;
        return double(*timeReference) / double(*sampleRate);
    }
    [[nodiscard]] std::optional<qint64> durationMs() const { return milliseconds(dataSize); }
    [[nodiscard]] std::optional<qint64> declaredDurationMs() const
    {
        return milliseconds(declaredDataSize);
    }

private:
    [[nodiscard]] std::optional<qint64> milliseconds(std::optional<qint64> bytes) const
    {
        if (!byteRate || !bytes || *byteRate < 1)
            return std::nullopt;
        return qint64(std::round(double(*bytes) / double(*byteRate) * 1000.0));
    }
};

bool isRiffWave(ReadOnlyFile &file)
{
    unsigned char head[12];
    return file.read(head, 12) == 12 && std::memcmp(head, "RIFF", 4) == 0 &&
           std::memcmp(head + 8, "WAVE", 4) == 0;
}

void readFmt(ReadOnlyFile &file, Facts &facts)
{
    unsigned char body[fmtBytes];
    if (file.read(body, fmtBytes) < fmtBytes)
        return;
    facts.sampleRate = le32(body + 4);
    facts.byteRate = le32(body + 8);
}

void readBext(ReadOnlyFile &file, Facts &facts)
{
    unsigned char body[bextBytes];
    if (file.read(body, bextBytes) < bextBytes)
        return;
    facts.timeReference =
        quint64(le32(body + timeReferenceAt)) | quint64(le32(body + timeReferenceAt + 4)) << 32;
}

// A writer that cannot seek back (a pipe) or never finished its file leaves the data size at
// 0xFFFFFFFF or 0; players take the audio to the end of the file, and so do we.
bool hasOpenSize(quint32 dataSize)
{
    return dataSize == 0xFFFFFFFFu || dataSize == 0;
}

// Walks the chunks after the RIFF/WAVE head: only headers and the few bodies it needs are read,
// every other body is seeked over (with its pad byte when its size is odd).
Facts walkChunks(const QString &path, const Walk &walk)
{
    Facts facts;
    ReadOnlyFile file(path);
    if (!file.isOpen() || !isRiffWave(file))
        return facts;
    unsigned char header[8];
    while (file.read(header, 8) == 8) {
        const quint32 size = le32(header + 4);
        const qint64 bodyStart = file.position();
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= fmtBytes) {
            readFmt(file, facts);
        } else if (std::memcmp(header, "bext", 4) == 0 && size >= bextBytes && walk.readBext) {
            readBext(file, facts);
        } else if (std::memcmp(header, "data", 4) == 0) {
            const qint64 present = std::max<qint64>(0, file.size() - bodyStart);
            if (hasOpenSize(size)) {
                // Written as a stream: the audio runs to the end of the file, and nothing can
                // be found after it.
                facts.declaredDataSize = present;
                facts.dataSize = present;
                break;
            }
            if (walk.endAtData) {
                // A half-copied file claims more audio than it holds: only what is there plays.
                facts.declaredDataSize = size;
                facts.dataSize = std::min<qint64>(size, present);
                break;
            }
        }
        if (walk.endWhenStamped && facts.sampleRate && facts.timeReference)
            break;
        file.seek(bodyStart + qint64(size) + (size % 2));
    }
    return facts;
}

} // namespace

WavProbe probeWav(const QString &file)
{
    const Facts facts =
        walkChunks(file, {.readBext = true, .endAtData = true, .endWhenStamped = false});
    return {facts.bwfStart(), facts.durationMs()};
}

std::optional<double> readBwfStartSeconds(const QString &file)
{
    return walkChunks(file, {.readBext = true, .endAtData = false, .endWhenStamped = true})
        .bwfStart();
}

std::optional<qint64> readWavDurationMs(const QString &file)
{
    return readWavLengths(file).heldMs;
}

WavLengths readWavLengths(const QString &file)
{
    const Facts facts =
        walkChunks(file, {.readBext = false, .endAtData = true, .endWhenStamped = false});
    return {facts.declaredDurationMs(), facts.durationMs()};
}

} // namespace caddora::exporting::NuendoSuggest
