#pragma once

#include <string>

namespace tidelark::testing {

// The crash test's writer child and the test that kills it agree on this
// pattern: write number k goes to one cell of the table, and the cell then
// holds a text (or, for the on-top field of record 1, the number) that names k.
struct WriterCell {
    int record; // 1-15
    int field;  // 1-7 a weekday field, 8 the on-top number of record 1
};

constexpr int kWriterCellCount = 15 * 7 + 1;

inline WriterCell writerCellOf(long long k) {
    const int index = static_cast<int>(k % kWriterCellCount);
    if (index == kWriterCellCount - 1) {
        return {1, 8};
    }
    return {index / 7 + 1, index % 7 + 1};
}

// A class line of realistic length with high GBK bytes, carrying k.
inline std::string writerLine(long long k) {
    std::string line = " \xD0\xC7\xC6\xDA"
                       "1   \xD4\xE7\xC9\xCF \xB5\xDA"
                       "1\xBD\xDA   \xB0\xE0\xBC\xB6:#";
    line += std::to_string(k);
    line.resize(74, ' ');
    return line;
}

} // namespace tidelark::testing
