#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: a check that stops the run on a broken promise (libFuzzer keeps
// the input as a crash), and small helpers to cut one input into several values.

#define FUZZ_CHECK(condition)                                                                 \
    do {                                                                                      \
        if (!(condition)) {                                                                   \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (false)

namespace caddora::fuzz {

// Reads an input front to back; every take succeeds, giving less (or zero) at the end.
class FuzzInput
{
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size))
    {}

    [[nodiscard]] bool atEnd() const { return m_at >= m_bytes.size(); }

    [[nodiscard]] uint8_t takeByte()
    {
        return atEnd() ? 0 : uint8_t(m_bytes[m_at++]);
    }

    // Up to the next zero byte (consumed, not returned), or the rest.
    [[nodiscard]] QByteArray takeField()
    {
        const qsizetype end = m_bytes.indexOf('\0', m_at);
        const qsizetype stop = end < 0 ? m_bytes.size() : end;
        const QByteArray field = m_bytes.sliced(m_at, stop - m_at).toByteArray();
        m_at = end < 0 ? m_bytes.size() : end + 1;
        return field;
    }

    [[nodiscard]] QByteArray takeRest()
    {
        const QByteArray rest = m_bytes.sliced(m_at).toByteArray();
        m_at = m_bytes.size();
        return rest;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// Targets that need an event loop or Qt's application-wide state create it once.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives as long as the process
}

} // namespace caddora::fuzz
