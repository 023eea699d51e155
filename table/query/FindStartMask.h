// Where a find's needle may start in a block of 16 bytes, as one bit a
// position: the find's fast scan, beside its plain twin, as LineEndMask.h
// holds the loader's.
//
// A start fits when its byte `firstAt` on is one of the bytes the needle's
// byte there may be (either case of a letter; with "ё" taken as "е", any of
// four) and, for a needle of two bytes or more, its byte `at` on one of
// those of the needle's byte there. The two are the needle's first and last
// bytes unless one of them is a letter of four spellings and another byte
// is not: the two ends of a word are less often found together than its
// first two letters, as memmem's SSE2 search has it, and a byte of four
// spellings lets through more starts and takes twice the compares. Worked
// example: for "abc" (first "aA" at 0, last "cC" at 2) the block
// "xAbCyabc..." has starts at 1 and 5: mask 0b10'0010, 0x22.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FILMBASE_NO_SIMD)
#define FILMBASE_FIND_START_MASK_SSE2 1
#include <emmintrin.h>
#endif

namespace table::findmask {

// Positions in one block.
inline constexpr int kBlock = 16;

// The bytes a start's two bytes are checked against: two offsets from the
// start, each with the bytes (up to four, a short list filled up with its
// own first) its byte may be. A needle of one byte has `at` equal to
// `firstAt` (0), and only that byte is looked at.
struct Lead {
    std::array<unsigned char, 4> first{};
    std::array<unsigned char, 4> last{};
    int firstAt = 0;
    int at = 0;

    // Whether any of the four bytes differs from the first two: the wide
    // compare is then needed.
    bool Wide() const {
        return first[2] != first[0] || first[3] != first[0] || last[2] != last[0] ||
               last[3] != last[0];
    }
    static bool Holds(const std::array<unsigned char, 4>& set, unsigned char c) {
        return c == set[0] || c == set[1] || c == set[2] || c == set[3];
    }
    // Whether a start at `p` fits (reads p[firstAt] and p[at]).
    bool Fits(const unsigned char* p) const {
        return Holds(first, p[firstAt]) && (at == firstAt || Holds(last, p[at]));
    }
};

// The mask of the 16 starts at `q`, one at a time; reads up to q[15 + at].
inline unsigned PlainMask(const unsigned char* q, const Lead& lead) {
    unsigned mask = 0;
    for (int i = 0; i < kBlock; ++i) {
        if (lead.Fits(q + i)) mask |= 1u << i;
    }
    return mask;
}

#ifdef FILMBASE_FIND_START_MASK_SSE2
// A Lead's bytes, each in all sixteen lanes, made once for a whole scan.
struct Sse2Lead {
    __m128i first[4], last[4];
    int firstAt, at;
    bool wide;

    explicit Sse2Lead(const Lead& lead) : firstAt(lead.firstAt), at(lead.at), wide(lead.Wide()) {
        for (std::size_t k = 0; k < 4; ++k) {
            first[k] = _mm_set1_epi8(static_cast<char>(lead.first[k]));
            last[k] = _mm_set1_epi8(static_cast<char>(lead.last[k]));
        }
    }
};

// Lanes of `v` holding one of `set`'s bytes (of its first two unless
// `kWide`): 0xFF where one does.
template <bool kWide>
inline __m128i Sse2Holds(__m128i v, const __m128i (&set)[4]) {
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, set[0]), _mm_cmpeq_epi8(v, set[1]));
    if constexpr (kWide) {
        hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, set[2]), _mm_cmpeq_epi8(v, set[3])));
    }
    return hit;
}

// The same sixteen at a time: each compare gives 0xFF where a byte matches,
// and movemask gathers the top bits into the mask. `kWide` must be
// lead.wide or true.
template <bool kWide>
inline unsigned Sse2MaskOf(const unsigned char* q, const Sse2Lead& lead) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + lead.firstAt));
    __m128i hit = Sse2Holds<kWide>(v, lead.first);
    if (lead.at != lead.firstAt) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + lead.at));
        hit = _mm_and_si128(hit, Sse2Holds<kWide>(w, lead.last));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

inline unsigned Sse2Mask(const unsigned char* q, const Lead& lead) {
    const Sse2Lead lanes(lead);
    return lanes.wide ? Sse2MaskOf<true>(q, lanes) : Sse2MaskOf<false>(q, lanes);
}
#endif

}  // namespace table::findmask
