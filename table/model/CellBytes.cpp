#include "model/CellBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace table {

bool HoldsForbiddenByte(std::string_view text) {
    // Three passes of memchr outrun one pass testing three bytes each, and
    // find_first_of, which searches its set once a byte, by far: a cell may
    // hold hundreds of megabytes.
    if (text.empty()) return false;
    // A short field, as most are, in one pass: the three all lie below a
    // space.
    if (text.size() < 256) {
        // Eight bytes at a time: a byte below 0x20 sets its top bit in
        // (x - 0x20...) & ~x, and only such a word is looked at byte by byte.
        constexpr std::uint64_t kLow = 0x2020202020202020;
        constexpr std::uint64_t kTop = 0x8080808080808080;
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t x;
            std::memcpy(&x, text.data() + i, 8);
            if (((x - kLow) & ~x & kTop) == 0) continue;
            for (std::size_t k = i; k < i + 8; ++k) {
                if (IsForbiddenByte(text[k])) return true;
            }
        }
        for (; i < text.size(); ++i) {
            if (IsForbiddenByte(text[i])) return true;
        }
        return false;
    }
    for (const char c : {'\r', '\n', '\x1A'}) {
        if (std::memchr(text.data(), c, text.size())) return true;
    }
    return false;
}

std::string WithoutForbiddenBytes(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    std::remove_copy_if(text.begin(), text.end(), std::back_inserter(clean), IsForbiddenByte);
    return clean;
}

}  // namespace table
