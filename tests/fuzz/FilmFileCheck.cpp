/*
 * Loads the input into a table and checks it in three stages: the table's own shape, its cells
 * against the plain reading of ReadByLineRules, then a save and reload that must give the same
 * cells and bytes. Film data starts at row 1 and column 1, so cell (c, r) is field c - 1 of record
 * r - 1. The first broken property aborts the process.
 */
#include "FilmFileCheck.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "LineRules.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"

namespace fuzzcheck {
namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kEof = '\x1A';

[[noreturn]] void Fail(const char* what, int row, int col) {
    std::fprintf(stderr, "film file property violated: %s (row %d, column %d)\n", what, row, col);
    std::fflush(stderr);
    std::abort();
}

// A row or column of -1 in the message means that the property is not about one cell.
void Expect(bool ok, const char* what, int row = -1, int col = -1) {
    if (!ok) Fail(what, row, col);
}

void CheckShape(const table::FilmTable& t) {
    // Row 0 is not a film, and even empty input must give one: the line rules test for the end
    // only after six lines.
    Expect(t.RowCount() >= 2, "fewer than one data row");
    Expect(t.ColCount() == table::FilmTable::kColCount, "column count");
    for (int r = 1; r < t.RowCount(); ++r) {
        Expect(t.Cells(0, r) == std::to_string(r), "number cell is not the row index", r, 0);
        for (int c = 1; c < t.ColCount(); ++c) {
            for (char ch : t.Cells(c, r)) {
                Expect(ch != kCr && ch != kLf && ch != kEof, "cell holds CR, LF or Ctrl+Z", r, c);
            }
        }
    }
}

void ExpectSameTable(const table::FilmTable& a, const table::FilmTable& b) {
    // Compared first, since the loops below use the rows of `a` to index `b`.
    Expect(a.RowCount() == b.RowCount(), "reloaded row count differs");
    for (int r = 1; r < a.RowCount(); ++r) {
        for (int c = 0; c < a.ColCount(); ++c) {
            Expect(a.Cells(c, r) == b.Cells(c, r), "reloaded cell differs", r, c);
        }
    }
}

}  // namespace

void CheckFilmBytes(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    table::FilmTable first;
    first.Initialise();
    table::LoadFilmBytes(bytes, first);
    CheckShape(first);

    const std::vector<testsupport::Film> expected = testsupport::ReadByLineRules(bytes);
    // The count must match before the loop, which indexes `expected` by the table's rows.
    Expect(static_cast<std::size_t>(first.RowCount() - 1) == expected.size(),
           "row count differs from the reference reading");
    for (int r = 1; r < first.RowCount(); ++r) {
        const testsupport::Film& rec = expected[static_cast<std::size_t>(r - 1)];
        for (int c = 1; c < first.ColCount(); ++c) {
            Expect(first.Cells(c, r) == rec[static_cast<std::size_t>(c - 1)],
                   "cell differs from the reference reading", r, c);
        }
    }

    const std::string saved = FilmFileBytes(first);
    table::FilmTable second;
    second.Initialise();
    table::LoadFilmBytes(saved, second);
    CheckShape(second);
    ExpectSameTable(first, second);
    // Compared with the first save, not the input: loading drops CRs and Ctrl+Z, so the input
    // itself may differ from what is saved. From the first save on, the bytes must stay the same.
    Expect(FilmFileBytes(second) == saved, "saving the reloaded table gives other bytes");
}

}  // namespace fuzzcheck
