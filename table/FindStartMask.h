// Where a find's needle may start in a block of 16 bytes, as one bit a
// position: the find's fast scan, beside its plain twin, as LineEndMask.h
// holds the loader's.
//
// A start fits when its byte is either case of the needle's first byte and,
// for a needle of two bytes or more, the byte `at` after it either case of
// the needle's byte there (its last: the two ends of a word are less often
// found together than its first two letters, as memmem's SSE2 search has
// it). Worked example: for "abc" (first "aA", last "cC", at 2) the block
// "xAbCyabc..." has starts at 1 and 5: mask 0b10'0010, 0x22.
#pragma once

#include <cstdint>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FILMBASE_NO_SIMD)
#define FILMBASE_FIND_START_MASK_SSE2 1
#include <emmintrin.h>
#endif

namespace table::findmask {

// Positions in one block.
inline constexpr int kBlock = 16;

// The needle's first byte and the one `at` bytes on, each in both its
// cases; `at` is 0 for a needle of one byte, whose first byte alone is
// looked at.
struct Lead {
    unsigned char first = 0;
    unsigned char firstOther = 0;
    unsigned char last = 0;
    unsigned char lastOther = 0;
    int at = 0;

    // Whether a start at `p` fits (reads p[at]).
    bool Fits(const unsigned char* p) const {
        return (p[0] == first || p[0] == firstOther) &&
               (at == 0 || p[at] == last || p[at] == lastOther);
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
    __m128i first, firstOther, last, lastOther;
    int at;

    explicit Sse2Lead(const Lead& lead)
        : first(_mm_set1_epi8(static_cast<char>(lead.first))),
          firstOther(_mm_set1_epi8(static_cast<char>(lead.firstOther))),
          last(_mm_set1_epi8(static_cast<char>(lead.last))),
          lastOther(_mm_set1_epi8(static_cast<char>(lead.lastOther))),
          at(lead.at) {}
};

// The same sixteen at a time: each compare gives 0xFF where a byte matches,
// and movemask gathers the top bits into the mask.
inline unsigned Sse2Mask(const unsigned char* q, const Sse2Lead& lead) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, lead.first), _mm_cmpeq_epi8(v, lead.firstOther));
    if (lead.at != 0) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + lead.at));
        hit = _mm_and_si128(
            hit, _mm_or_si128(_mm_cmpeq_epi8(w, lead.last), _mm_cmpeq_epi8(w, lead.lastOther)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}

inline unsigned Sse2Mask(const unsigned char* q, const Lead& lead) {
    return Sse2Mask(q, Sse2Lead(lead));
}
#endif

}  // namespace table::findmask
