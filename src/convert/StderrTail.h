#pragma once

#include <QMutex>
#include <QString>

namespace caddora::convert {

// The bounded end of a child's error output: only the last `limit` characters (user-perceived
// characters) are kept, so a chatty meter cannot grow memory. Thread-safe.
class StderrTail
{
public:
    static constexpr qsizetype limit = 8192;

    void append(const QString &text);
    [[nodiscard]] QString text() const;

private:
    mutable QMutex m_lock;
    mutable QString m_text;
};

} // namespace caddora::convert
