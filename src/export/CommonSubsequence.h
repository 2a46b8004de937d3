#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace caddora::exporting {

// 2 × the length of the longest common subsequence ÷ the total count of both lists, 0 when
// either is empty; for token texts and for token numbers alike.
template <typename List> double commonSubsequenceRatio(const List &a, const List &b)
{
    const size_t countA = size_t(a.size());
    const size_t countB = size_t(b.size());
    if (countA == 0 || countB == 0)
        return 0;
    // The classic table, one row kept at a time; names are short, so it lives on the stack.
    constexpr size_t inPlace = 32;
    std::array<int, inPlace + 1> small{};
    std::vector<int> large(countB > inPlace ? countB + 1 : 0, 0);
    int *const row = large.empty() ? small.data() : large.data();
    for (const auto &tokenA : a) {
        int upperLeft = 0;
        for (size_t j = 0; j < countB; ++j) {
            const int upper = row[j + 1];
            row[j + 1] = tokenA == b[j] ? upperLeft + 1 : std::max(upper, row[j]);
            upperLeft = upper;
        }
    }
    return 2.0 * row[countB] / double(countA + countB);
}

} // namespace caddora::exporting
