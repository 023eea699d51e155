// The table's history: every step done, undone and redone over a table whose
// rows are kept every way the table keeps them (loaded as CR LF lines, with
// a field too long for the compact record, ended by LF alone, added, edited)
// leaves exactly the fields it should, tells its listener of each part just
// before and after that part and of nothing else, and keeps no text.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "file/FilmFileBytes.h"
#include "model/FilmTable.h"
#include "model/TableHistory.h"

namespace {

using table::FilmTable;
using table::TableChange;
using table::TableStep;
using Kind = TableChange::Kind;

// A table's data rows, each its seven cells (the number first).
using Rows = std::vector<std::array<std::string, FilmTable::kColCount>>;

Rows Snapshot(const FilmTable& t) {
    Rows rows(std::size_t(t.RowCount() - 1));
    for (int r = 1; r < t.RowCount(); ++r) {
        for (int c = 0; c < FilmTable::kColCount; ++c) {
            rows[std::size_t(r - 1)][std::size_t(c)] = std::string(t.Cells(c, r));
        }
    }
    return rows;
}

// A row as AddRows makes it: numbered with its index, its fields empty.
std::array<std::string, FilmTable::kColCount> NewRow(std::size_t index) {
    return {std::to_string(index)};
}

const std::string kLongDirector(300, 'D');

// Five rows: two loaded as CR LF lines around one whose director is too long
// for the compact record, one ended by LF alone, one added and edited.
FilmTable Fixture() {
    FilmTable t;
    t.Initialise();
    table::LoadFilmBytes(
        "Solaris\r\ndrama\r\n1972\r\n169\r\nTarkovsky\r\n5\r\n"
        "Stalker\r\nsci-fi\r\n1979\r\n163\r\n" +
            kLongDirector +
            "\r\n5\r\n"
            "Mirror\r\ndrama\r\n1975\r\n107\r\nTarkovsky\r\n4\r\n"
            "Nostalghia\ndrama\n1983\n125\nTarkovsky\n4\n",
        t);
    t.AddRows(1);
    t.SetCells(1, 5, "Ivan's Childhood");
    t.SetCells(3, 5, "1962");
    return t;
}

// Tells apart what a part says and what it did: the table's rows when told
// it is coming are compared, when told it is done, with what the part may
// change, and every part is logged.
class Recorder final : public table::TableListener {
  public:
    explicit Recorder(const FilmTable& table) : table_(table) {}

    void Changing(const TableChange& change) override {
        EXPECT_FALSE(open_) << "a part began inside another";
        open_ = true;
        before_ = Snapshot(table_);
        log_.push_back(Name(change));
    }
    void Changed(const TableChange& change) override {
        EXPECT_TRUE(open_) << "a part ended that had not begun";
        open_ = false;
        Check(change, before_, Snapshot(table_));
    }
    void Failed(const TableChange& change) override {
        EXPECT_TRUE(open_);
        open_ = false;
        EXPECT_EQ(Snapshot(table_), before_) << "a failed part changed the table";
        log_.push_back("failed " + Name(change));
    }

    // The parts told since the last call, in order, one string.
    std::string Log() {
        std::string all;
        for (const std::string& part : log_) all += (all.empty() ? "" : ", ") + part;
        log_.clear();
        return all;
    }

  private:
    static std::string Name(const TableChange& c) {
        const std::string rows = " r" + std::to_string(c.row) + "+" + std::to_string(c.count);
        switch (c.kind) {
            case Kind::Fields:
                return "fields" + rows + " c" + std::to_string(c.col) + "+" +
                       std::to_string(c.width);
            case Kind::RowsAdded:
                return "added" + rows;
            case Kind::RowsDropped:
                return "dropped" + rows;
            case Kind::Reordered:
                return "reordered";
            case Kind::Sorted:
                return "sorted c" + std::to_string(c.col) + (c.descending ? " down" : "");
        }
        return "?";
    }

    // What a part may do to the rows: nothing beyond what it says.
    static void Check(const TableChange& c, const Rows& before, const Rows& after) {
        const std::size_t first = std::size_t(c.row - 1);
        switch (c.kind) {
            case Kind::Fields: {
                ASSERT_EQ(after.size(), before.size()) << "fields written add no rows";
                for (std::size_t r = 0; r < after.size(); ++r) {
                    for (std::size_t col = 0; col < FilmTable::kColCount; ++col) {
                        const bool told = r >= first && r < first + std::size_t(c.count) &&
                                          int(col) >= c.col && int(col) < c.col + c.width;
                        if (!told) {
                            EXPECT_EQ(after[r][col], before[r][col])
                                << "cell " << col << ", " << r + 1 << " changed untold";
                        }
                    }
                }
                return;
            }
            case Kind::RowsAdded: {
                EXPECT_EQ(c.row, int(before.size()) + 1) << "rows are added at the end";
                ASSERT_EQ(after.size(), before.size() + std::size_t(c.count));
                Rows expected = before;
                for (std::size_t i = 0; i < std::size_t(c.count); ++i) {
                    expected.push_back(NewRow(before.size() + i + 1));
                }
                EXPECT_EQ(after, expected);
                return;
            }
            case Kind::RowsDropped: {
                EXPECT_EQ(c.row + c.count - 1, int(before.size())) << "rows drop from the end";
                EXPECT_EQ(after, Rows(before.begin(), before.begin() + std::ptrdiff_t(first)));
                return;
            }
            case Kind::Reordered: {
                ASSERT_NE(c.order, nullptr);
                ASSERT_EQ(after.size(), before.size());
                Rows expected = before;
                for (std::size_t i = 0; i < before.size(); ++i) {
                    expected[i] = before[std::size_t((*c.order)[i] - 1)];
                    expected[i][0] = before[i][0];  // the numbers stay with the places
                }
                EXPECT_EQ(after, expected);
                return;
            }
            case Kind::Sorted:
                EXPECT_EQ(after, before) << "a sort's order changes no row";
                return;
        }
    }

    const FilmTable& table_;
    Rows before_;
    bool open_ = false;
    std::vector<std::string> log_;
};

struct StepCase {
    const char* name;
    // Makes the step in the fixture's table.
    std::function<std::unique_ptr<TableStep>(FilmTable&)> make;
    // The rows as the step leaves those of the fixture.
    std::function<void(Rows&)> expect;
    // The parts told when it is done and when it is undone.
    const char* redone;
    const char* undone;
};

std::unique_ptr<TableStep> Edit(FilmTable& t, int col, int row, std::string text) {
    return std::make_unique<table::CellEditStep>(t, col, row, std::move(text));
}

// A paste of `block` (rows of fields) from film field (`col`, `row`),
// appending the rows of it below the table's last.
std::unique_ptr<TableStep> Paste(FilmTable& t, int col, int row,
                                 const std::vector<std::vector<std::string>>& block) {
    std::vector<FilmTable::RowState> after;
    for (std::size_t i = 0; i < block.size(); ++i) {
        std::vector<std::string_view> fields(block[i].begin(), block[i].end());
        after.push_back(t.StageRow(row + int(i), col, fields.data(), fields.size()));
    }
    const int added = std::max(0, row + int(block.size()) - t.RowCount());
    return std::make_unique<table::PasteStep>(t, col, row, int(block[0].size()), std::move(after),
                                              added);
}

// `rows` (ascending) removed, the rest moving up under the same numbers.
void Removed(Rows& rows, const std::vector<int>& gone) {
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) rows.erase(rows.begin() + (*it - 1));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i][0] = std::to_string(i + 1);
}

const std::string kLongTitle(5000, 'T');

const std::vector<StepCase> kSteps = {
    {"EditAShortField", [](FilmTable& t) { return Edit(t, 2, 1, "\xEA\xEE\xEC\xE5\xE4\xE8\xFF"); },
     [](Rows& r) { r[0][2] = "\xEA\xEE\xEC\xE5\xE4\xE8\xFF"; }, "fields r1+1 c2+1",
     "fields r1+1 c2+1"},
    {"EditACompactRowLong", [](FilmTable& t) { return Edit(t, 1, 3, kLongTitle); },
     [](Rows& r) { r[2][1] = kLongTitle; }, "fields r3+1 c1+1", "fields r3+1 c1+1"},
    {"EditTheLongFieldShort", [](FilmTable& t) { return Edit(t, 5, 2, "Tarkovsky"); },
     [](Rows& r) { r[1][5] = "Tarkovsky"; }, "fields r2+1 c5+1", "fields r2+1 c5+1"},
    {"EditBesideTheLongField", [](FilmTable& t) { return Edit(t, 1, 2, "Stalker!"); },
     [](Rows& r) { r[1][1] = "Stalker!"; }, "fields r2+1 c1+1", "fields r2+1 c1+1"},
    {"EditARowEndedByLf", [](FilmTable& t) { return Edit(t, 6, 4, "5"); },
     [](Rows& r) { r[3][6] = "5"; }, "fields r4+1 c6+1", "fields r4+1 c6+1"},
    {"EditToEmpty", [](FilmTable& t) { return Edit(t, 3, 5, ""); }, [](Rows& r) { r[4][3] = ""; },
     "fields r5+1 c3+1", "fields r5+1 c3+1"},
    {"AddRows", [](FilmTable& t) { return std::make_unique<table::AddRowsStep>(t, 3); },
     [](Rows& r) {
         for (std::size_t i = 6; i <= 8; ++i) r.push_back(NewRow(i));
     },
     "added r6+3", "dropped r6+3"},
    {"PasteOverAndPastTheEnd",
     [](FilmTable& t) {
         return Paste(t, 2, 4, {{"g4", "y4"}, {kLongTitle, "y5"}, {"g6", ""}, {"g7", "y7"}});
     },
     [](Rows& r) {
         r[3][2] = "g4", r[3][3] = "y4";
         r[4][2] = kLongTitle, r[4][3] = "y5";
         r.push_back(NewRow(6)), r[5][2] = "g6";
         r.push_back(NewRow(7)), r[6][2] = "g7", r[6][3] = "y7";
     },
     "added r6+2, fields r4+4 c2+2", "fields r4+2 c2+2, dropped r6+2"},
    {"PasteInside",
     [](FilmTable& t) {
         return Paste(t, 5, 1, {{"a", "1"}, {"b", "2"}});
     },
     [](Rows& r) {
         r[0][5] = "a", r[0][6] = "1";
         r[1][5] = "b", r[1][6] = "2";
     },
     "fields r1+2 c5+2", "fields r1+2 c5+2"},
    {"DeleteRowsApart",
     [](FilmTable& t) {
         return std::make_unique<table::DeleteRowsStep>(t, std::vector{2, 4});
     },
     [](Rows& r) {
         Removed(r, {2, 4});
     },
     "reordered, dropped r4+2", "added r4+2, fields r4+2 c1+6, reordered"},
    {"DeleteTheFirstRow",
     [](FilmTable& t) { return std::make_unique<table::DeleteRowsStep>(t, std::vector{1}); },
     [](Rows& r) { Removed(r, {1}); }, "reordered, dropped r5+1",
     "added r5+1, fields r5+1 c1+6, reordered"},
    {"DeleteTheLastRows",
     [](FilmTable& t) {
         return std::make_unique<table::DeleteRowsStep>(t, std::vector{4, 5});
     },
     [](Rows& r) {
         Removed(r, {4, 5});
     },
     "reordered, dropped r4+2", "added r4+2, fields r4+2 c1+6, reordered"},
    {"DeleteEveryRow",
     [](FilmTable& t) {
         return std::make_unique<table::DeleteRowsStep>(t, std::vector{1, 2, 3, 4, 5});
     },
     [](Rows& r) { r = {NewRow(1)}; }, "dropped r2+4, fields r1+1 c1+6",
     "added r2+4, fields r1+5 c1+6"},
    {"Sort",
     [](FilmTable&) {
         return std::make_unique<table::SortStep>(std::vector{3, 1, 5, 2, 4},
                                                  table::SortStep::Key{4, false},
                                                  table::SortStep::Key{2, true});
     },
     [](Rows& r) {
         const Rows was = r;
         const int order[] = {3, 1, 5, 2, 4};
         for (std::size_t i = 0; i < r.size(); ++i) {
             r[i] = was[std::size_t(order[i] - 1)];
             r[i][0] = std::to_string(i + 1);
         }
     },
     "reordered, sorted c2 down", "reordered, sorted c4"},
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class TableStepTest : public ::testing::TestWithParam<StepCase> {};

// Done, undone, redone and undone again, the rows are each time exactly what
// the step or its undoing leaves, and a save writes them so.
TEST_P(TableStepTest, UndoAndRedoRestoreTheExactFields) {
    const StepCase& c = GetParam();
    FilmTable t = Fixture();
    const Rows before = Snapshot(t);
    const std::string savedBefore = table::FilmFileBytes(t);
    Rows after = before;
    c.expect(after);
    Recorder views(t);

    const std::unique_ptr<TableStep> step = c.make(t);
    EXPECT_EQ(Snapshot(t), before) << "making a step changes nothing yet";
    step->Redo(t, views);
    EXPECT_EQ(Snapshot(t), after);
    EXPECT_EQ(views.Log(), c.redone);
    const std::string savedAfter = table::FilmFileBytes(t);
    for (int round = 0; round < 2; ++round) {
        step->Undo(t, views);
        EXPECT_EQ(Snapshot(t), before) << "round " << round;
        EXPECT_EQ(views.Log(), c.undone);
        EXPECT_EQ(table::FilmFileBytes(t), savedBefore);
        step->Redo(t, views);
        EXPECT_EQ(Snapshot(t), after) << "round " << round;
        EXPECT_EQ(views.Log(), c.redone);
        EXPECT_EQ(table::FilmFileBytes(t), savedAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, TableStepTest, ::testing::ValuesIn(kSteps),
                         [](const auto& info) { return std::string(info.param.name); });

// Steps undone from the last back to the first, and redone again, walk the
// table back through every state it had, as a history does.
TEST(TableHistoryTest, StepsOnStepsUndoneInTurn) {
    using Make = std::function<std::unique_ptr<TableStep>(FilmTable&)>;
    // Each made for the table as the steps before it left it.
    const std::vector<Make> makes = {
        [](FilmTable& t) { return Edit(t, 2, 1, "western"); },
        [](FilmTable& t) { return std::make_unique<table::AddRowsStep>(t, 3); },
        [](FilmTable& t) {
            return Paste(t, 1, 7, {{"a", kLongTitle}, {"b", "2"}, {"c", "3"}});
        },
        [](FilmTable& t) {
            return std::make_unique<table::DeleteRowsStep>(t, std::vector{2, 4, 9});
        },
        [](FilmTable& t) {
            std::vector<int> reversed;
            for (int r = t.RowCount() - 1; r >= 1; --r) reversed.push_back(r);
            return std::make_unique<table::SortStep>(std::move(reversed), table::SortStep::Key{},
                                                     table::SortStep::Key{1, true});
        },
        [](FilmTable& t) { return Edit(t, 5, 3, kLongTitle + "!"); },
        [](FilmTable& t) {
            std::vector<int> every;
            for (int r = 1; r < t.RowCount(); ++r) every.push_back(r);
            return std::make_unique<table::DeleteRowsStep>(t, std::move(every));
        },
        [](FilmTable& t) { return Edit(t, 1, 1, "alone"); },
    };
    FilmTable t = Fixture();
    Recorder views(t);
    std::vector<std::unique_ptr<TableStep>> steps;
    std::vector<Rows> states = {Snapshot(t)};
    for (const Make& make : makes) {
        steps.push_back(make(t));
        steps.back()->Redo(t, views);
        states.push_back(Snapshot(t));
    }
    ASSERT_EQ(states.back(), Rows({{"1", "alone"}}));
    for (std::size_t i = steps.size(); i-- > 0;) {
        steps[i]->Undo(t, views);
        EXPECT_EQ(Snapshot(t), states[i]) << "after undoing step " << i;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]->Redo(t, views);
        EXPECT_EQ(Snapshot(t), states[i + 1]) << "after redoing step " << i;
    }
}

// An edit's bytes become the field as they are, and undoing and redoing it
// moves records, never text: the field's bytes before and after stay where
// they were, whatever their length.
TEST(TableHistoryTest, AnEditOfABigCellKeepsNoCopy) {
    FilmTable t = Fixture();
    Recorder views(t);
    const char* const old = t.Cells(1, 2).data();
    std::string big(std::size_t{4} << 20, 'x');
    big.front() = 'y';
    const char* const bytes = big.data();
    const table::CellEditStep step(t, 1, 2, std::move(big));
    step.Redo(t, views);
    ASSERT_EQ(t.Cells(1, 2).size(), std::size_t{4} << 20);
    EXPECT_EQ(t.Cells(1, 2).data(), bytes) << "the edit's own bytes are the field";
    for (int round = 0; round < 2; ++round) {
        step.Undo(t, views);
        EXPECT_EQ(t.Cells(1, 2), "Stalker");
        EXPECT_EQ(t.Cells(1, 2).data(), old) << "the field's old bytes are where they were";
        step.Redo(t, views);
        EXPECT_EQ(t.Cells(1, 2).data(), bytes) << "redone, the edit's bytes are the same";
    }
    EXPECT_EQ(t.Cells(5, 2), kLongDirector);
}

// An edit that would put a line end or Ctrl+Z in a field is refused whole,
// whatever its length; nothing is written.
TEST(TableHistoryTest, AnEditHoldingALineEndIsRefused) {
    for (const std::string& text : {std::string("a\rb"), std::string("a\nb"), std::string("\x1A"),
                                    std::string(1000, 'z') + "\r", "\n" + std::string(1000, 'z')}) {
        FilmTable t = Fixture();
        const Rows before = Snapshot(t);
        try {
            table::CellEditStep step(t, 1, 1, text);
            ADD_FAILURE() << "an edit of " << text.size() << " bytes was taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "a film field cannot hold CR, LF or Ctrl+Z");
        }
        EXPECT_EQ(Snapshot(t), before);
    }
}

// Rows to remove that are not the table's, in order, each once, are refused.
TEST(TableHistoryTest, RowsToRemoveOutOfOrderAreRefused) {
    for (const std::vector<int>& rows :
         {std::vector{0}, std::vector{6}, std::vector{2, 2}, std::vector{3, 2}}) {
        FilmTable t = Fixture();
        try {
            table::DeleteRowsStep step(t, rows);
            ADD_FAILURE() << "rows from " << rows.front() << " were taken";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "the rows to remove are not ascending rows of the table");
        }
    }
}

// A paste whose rows would pass the row limit fails before any part of it is
// told or made.
TEST(TableHistoryTest, APastePastTheRowLimitChangesNothing) {
    FilmTable t = Fixture();
    t.LowerRowLimit(6);
    const Rows before = Snapshot(t);
    Recorder views(t);
    const std::unique_ptr<TableStep> step = Paste(t, 1, 5, {{"a"}, {"b"}, {"c"}});
    try {
        step->Redo(t, views);
        ADD_FAILURE() << "seven rows in a table of six";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "too many rows");
    }
    EXPECT_EQ(views.Log(), "");
    EXPECT_EQ(Snapshot(t), before);
}

// Added rows stop at the row limit; none at all when the table is full.
TEST(TableHistoryTest, AddedRowsStopAtTheRowLimit) {
    FilmTable t = Fixture();
    t.LowerRowLimit(7);
    EXPECT_EQ(table::AddRowsStep(t, 5).Count(), 2);
    t.LowerRowLimit(5);
    EXPECT_EQ(table::AddRowsStep(t, 1).Count(), 0);
}

// A reorder that cannot be made is told as failed, with the table as it was.
TEST(TableHistoryTest, AReorderThatFailsIsToldSo) {
    FilmTable t = Fixture();
    const Rows before = Snapshot(t);
    Recorder views(t);
    const table::SortStep step({1, 2, 3}, {}, {1, false});
    EXPECT_THROW(step.Redo(t, views), std::invalid_argument);
    EXPECT_EQ(views.Log(), "reordered, failed reordered");
    EXPECT_EQ(Snapshot(t), before);
}

}  // namespace
