#pragma once

#include <QList>
#include <QStringList>

namespace caddora::convert {

// The channel names of the interleaved layouts that split and combine know, by channel count:
// the i-th name of a family belongs to channel i of a file with that many channels.
namespace MonoFamilies {

// Seven families, for 2, 6, 8, 10, 12, 14 and 16 channels, in that order.
[[nodiscard]] const QList<QStringList> &families();

// The stem names of a split: the family of that many channels, else CH01, CH02 … (none for 0).
[[nodiscard]] QStringList splitSuffixes(qint64 channels);

} // namespace MonoFamilies
} // namespace caddora::convert
