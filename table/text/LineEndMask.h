// Where the bytes that end or cut a line (CR, LF, Ctrl+Z) stand in a block of
// up to 64 bytes, as one bit a byte: the film file loader's fast scan, beside
// its plain twin.
//
// Worked example: the block "ab\r\ncd\x1A" (7 bytes) has CR at 2, LF at 3 and
// Ctrl+Z at 6, so its mask is bits 2, 3 and 6: 0b100'1100, 0x4C. The loader
// finds the next such byte with std::countr_zero of the mask, cleared below
// the position it reads from.
#pragma once

#include <cstddef>
#include <cstdint>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(FILMBASE_NO_SIMD)
#define FILMBASE_LINE_END_MASK_SSE2 1
#include <emmintrin.h>
#endif

namespace table::linemask {

// Bytes in one block.
inline constexpr std::size_t kBlock = 64;

// True for CR, LF and Ctrl+Z.
constexpr bool IsLineByte(char c) { return c == '\r' || c == '\n' || c == '\x1A'; }

// The mask of the `n` bytes at `p` (n at most 64), one byte at a time.
inline std::uint64_t PlainMask(const char* p, std::size_t n) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (IsLineByte(p[i])) mask |= std::uint64_t{1} << i;
    }
    return mask;
}

#ifdef FILMBASE_LINE_END_MASK_SSE2
// The mask of the 64 bytes at `p`, sixteen at a time: each compare gives 0xFF
// where a byte matches, and movemask gathers the top bits into 16 mask bits.
inline std::uint64_t Sse2Mask(const char* p) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eof = _mm_set1_epi8('\x1A');
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kBlock; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                         _mm_cmpeq_epi8(v, eof));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << i;
    }
    return mask;
}
#endif

// The mask of the `n` bytes at `p` (n at most 64): the SSE2 one for a whole
// block where it is compiled, the plain one otherwise.
inline std::uint64_t Mask(const char* p, std::size_t n) {
#ifdef FILMBASE_LINE_END_MASK_SSE2
    if (n == kBlock) return Sse2Mask(p);
#endif
    return PlainMask(p, n);
}

}  // namespace table::linemask
