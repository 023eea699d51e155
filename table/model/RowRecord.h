// A data row's compact record, 11 bytes: where its six film fields lie in
// the table's text and how long they are, how its lines end, and whether
// its number cell shows its own index. The table keeps one a row, and the
// history keeps rows as these.
//
//    at[0]    at[1]    at[2]    at[3]    at[4]        len[0]       len[5]
//   +--------+--------+--------+--------+-+-+------+  +------+     +------+
//   | the place's bits 0-31, low first  |N|L|37..32|  |  f1  | ... |  f6  |
//   +--------+--------+--------+--------+-+-+------+  +------+     +------+
//    byte 0                              byte 4        byte 5       byte 10
//
//   the place  38 bits (kPlaceBits): where field 1 starts, or a side row
//   L          bit 6 of at[4] (kLfBit): the lines end with LF alone
//   N          bit 7 of at[4] (kNumberedBit): the number cell shows the
//              row's own index
//   f1 .. f6   the six fields' lengths, each below kLongField
//
// A compact record's fields follow each other from the place, each followed
// by its line end (CR LF, or LF alone with L), as a film file holds them:
// the field of len[k] starts at the place plus len[i] and a line end for
// each i below k. Places count in one address space: the loaded file's bytes
// from 0, the fields written since above them.
//
// A record whose len[0] is kSideRow describes a row it cannot hold (a field
// of kLongField bytes or more, lines ended both ways): its place is the index
// of the row's entry in the table's side rows, which give each field's start
// and length in full.
//
// N belongs to the row's position, not to its fields: when records move (a
// sort, a row put back) the number flag of the place stays.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace table {

// One data row's record; see above.
struct RowRecord {
    std::uint8_t at[5];
    std::uint8_t len[6];
};

namespace record {

// Film fields a record holds the lengths of.
inline constexpr std::size_t kFields = 6;
// The lengths of a compact record's six fields.
using Lengths = std::array<std::uint8_t, kFields>;
// Bits of the place.
inline constexpr int kPlaceBits = 38;
// Places at or above this cannot be held.
inline constexpr std::uint64_t kPlaceLimit = std::uint64_t{1} << kPlaceBits;
// The shortest field whose length a record cannot hold, and the len[0] of a
// side record.
inline constexpr std::uint8_t kLongField = 255;
inline constexpr std::uint8_t kSideRow = kLongField;
// The flags in at[4], above the place's top bits.
inline constexpr std::uint8_t kLfBit = std::uint8_t(1u << (kPlaceBits - 32));
inline constexpr std::uint8_t kNumberedBit = std::uint8_t(kLfBit << 1);

static_assert(sizeof(RowRecord) == 11 && alignof(RowRecord) == 1,
              "a record is 11 bytes, packed in an array without gaps");
static_assert(std::is_trivially_copyable_v<RowRecord>, "records are copied as bytes");
static_assert(offsetof(RowRecord, at) == 0 && offsetof(RowRecord, len) == 5,
              "the place comes first, so that one 8-byte load reads it");
static_assert(kPlaceBits + 2 == 8 * sizeof RowRecord{}.at, "the place and two flags fill at[]");
static_assert(kNumberedBit == 0x80 && kLfBit == 0x40, "the flags are at[4]'s top two bits");
static_assert(sizeof RowRecord{}.len == kFields, "a length a field");

// Whether the record is a side record.
inline bool IsSide(const RowRecord& r) noexcept { return r.len[0] == kSideRow; }

// Whether the row's lines end with LF alone.
inline bool EndsWithLf(const RowRecord& r) noexcept { return r.at[4] & kLfBit; }

// The bytes that end each of the row's lines.
inline std::size_t LineEnd(const RowRecord& r) noexcept { return EndsWithLf(r) ? 1 : 2; }

// Marks the row's lines as ended by LF alone.
inline void SetEndsWithLf(RowRecord& r) noexcept { r.at[4] |= kLfBit; }

// Whether the row's number cell shows the row's own index.
inline bool Numbered(const RowRecord& r) noexcept { return r.at[4] & kNumberedBit; }

// Sets or clears N.
inline void SetNumbered(RowRecord& r, bool numbered) noexcept {
    r.at[4] = std::uint8_t((r.at[4] & ~kNumberedBit) | (numbered ? kNumberedBit : 0));
}

// The record's place: where its first field starts, or its side row's index.
inline std::uint64_t Place(const RowRecord& r) noexcept {
    std::uint64_t a = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // One 8-byte load of the record (the place and the first lengths),
        // the lengths then masked off: copying the place's 5 bytes alone
        // went through the stack and back, at every row find reads.
        static_assert(sizeof(RowRecord) >= sizeof a);
        std::memcpy(&a, &r, sizeof a);
        a &= (std::uint64_t{1} << (8 * sizeof r.at)) - 1;
    } else {
        for (std::size_t i = 0; i < sizeof r.at; ++i) a |= std::uint64_t{r.at[i]} << (8 * i);
    }
    return a & (kPlaceLimit - 1);
}

// A compact record of fields `lengths` long from `place` (below
// kPlaceLimit), its lines ended by CR LF, its number cell not numbered.
inline RowRecord Compact(std::uint64_t place, const Lengths& lengths) noexcept {
    RowRecord r;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(r.at, &place, sizeof r.at);
    } else {
        for (std::size_t i = 0; i < sizeof r.at; ++i) r.at[i] = std::uint8_t(place >> (8 * i));
    }
    std::memcpy(r.len, lengths.data(), sizeof r.len);
    return r;
}

// The side record of side row `index`.
inline RowRecord Side(std::size_t index) noexcept {
    Lengths marker{};
    marker[0] = kSideRow;
    return Compact(index, marker);
}

}  // namespace record
}  // namespace table
