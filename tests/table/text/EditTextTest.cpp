/*
 * Checks the editable text against what its edits must leave behind. Random edits run on both the
 * text and a plain-string model, and every step compares bytes, size, history flags and reads.
 * Tables of typing cases pin down which edits join into one undo step, and the large-text tests
 * use positions at and past the end and beyond 4 GB. The last part makes allocations fail one by
 * one through a thread-local countdown, which FailThisAllocation reads and StrongGuarantee sets,
 * and compares the text with a copy taken before the operation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#define EDITTEXT_TEST_MMAP 1
#endif

#include "FailingNew.h"
#include "text/EditText.h"

// Memory that runs out on demand: while armed, the allocation counted down to
// fails with std::bad_alloc, once; every other one is served as usual. Only
// the thread that armed it counts, so nothing else in the run is disturbed.
namespace {
thread_local bool allocArmed = false;
thread_local long allocCountdown = 0;
}  // namespace

// A countdown of 1 fails the next allocation, 3 the third from now; the size plays no part. While
// disarmed the countdown stays put, because && stops before the decrement. Disarming before
// returning true lets the exception and the test's own messages allocate again. It stands outside
// the unnamed namespace so that code in other source files can link to it.
bool FailThisAllocation(std::size_t) {
    if (allocArmed && --allocCountdown == 0) {
        allocArmed = false;
        return true;
    }
    return false;
}

namespace {

using table::EditText;
using Pos = EditText::Pos;
using Change = EditText::Change;
using ChangeTuple = std::tuple<Pos, Pos, Pos>;

// Serves both as a position and as a count beyond any text, so an end worked out as pos + n
// without clamping first would come out wrong.
constexpr Pos kFar = std::numeric_limits<Pos>::max();

// Tuples bring == and readable failure messages; the order is position, bytes removed, bytes
// inserted.
ChangeTuple Tuple(const Change& c) { return {c.pos, c.removed, c.inserted}; }

// The buffer starts out filled so that a Read which appends, or leaves it alone when there is
// nothing to read, shows up as "stale" in the result.
std::string ReadText(const EditText& t, Pos pos, std::size_t n) {
    std::string out = "stale";
    t.Read(pos, n, out);
    return out;
}

// What the text should be: the same edits done on a plain string, with the
// removed and inserted bytes themselves kept for undoing.
class Model {
  public:
    // Keeps its own copy, so changes a test makes to the caller's bytes never reach the model.
    void Reset(std::string original) {
        text_ = std::move(original);
        steps_.clear();
        undone_ = 0;
        typingOpen_ = false;
    }

    // Clamps first, then either lengthens the last step or adds a new one. A replace of nothing
    // with nothing returns before any state changes, so it neither drops undone steps nor closes a
    // typing step. On ten bytes, position 99 and count 5 become 10 and 0.
    Change Replace(Pos pos, Pos n, const std::string& bytes, bool typing) {
        pos = std::min<Pos>(pos, text_.size());
        // Relies on pos being clamped already; otherwise the subtraction could go below zero.
        n = std::min<Pos>(n, text_.size() - pos);
        if (n == 0 && bytes.empty()) return {pos, 0, 0};
        // The first `done` steps are in the text now; the undone_ steps after them wait for Redo.
        const std::size_t done = steps_.size() - undone_;
        // A byte joins only if it is typed without removing anything, right where the last typing
        // step's insertion ends, with nothing undone and the step still open. After "w" at 2 the
        // end is 2 + 1 = 3, so "o" at 3 joins; after "a" at 5 a "b" at 5 does not, since the end
        // is 6.
        const bool join = typing && typingOpen_ && undone_ == 0 && n == 0 && done > 0 &&
                          steps_.back().typing &&
                          steps_.back().pos + steps_.back().inserted.size() == pos;
        if (join) {
            steps_.back().inserted += bytes;
        } else {
            // A new step drops the undone ones, which no longer fit the text. The removed bytes
            // must be saved here, before text_ changes below.
            steps_.resize(done);
            steps_.push_back({pos, text_.substr(pos, n), bytes, typing});
            undone_ = 0;
        }
        text_.replace(pos, n, bytes);
        // A plain replace closes the typing step, so a typed byte after it starts a new one even
        // at the old end.
        typingOpen_ = typing;
        return {pos, n, bytes.size()};
    }

    // Swaps the inserted bytes of the newest applied step for the removed ones, and reports the
    // change with the two counts swapped. With three steps and one undone the index is 3 - 1 - 1 =
    // 1. The step stays in the list for Redo.
    Change Undo() {
        if (!CanUndo()) return {};
        const Step& s = steps_[steps_.size() - 1 - undone_];
        text_.replace(s.pos, s.inserted.size(), s.removed);
        ++undone_;
        typingOpen_ = false;
        return {s.pos, s.inserted.size(), s.removed.size()};
    }

    // Applies the oldest undone step again: with three steps and one undone, index 3 - 1 = 2.
    Change Redo() {
        if (!CanRedo()) return {};
        const Step& s = steps_[steps_.size() - undone_];
        text_.replace(s.pos, s.removed.size(), s.inserted);
        --undone_;
        typingOpen_ = false;
        return {s.pos, s.removed.size(), s.inserted.size()};
    }

    void EndTyping() { typingOpen_ = false; }
    bool CanUndo() const { return undone_ < steps_.size(); }
    bool CanRedo() const { return undone_ > 0; }
    // No step done since the original was shown.
    bool AtOriginal() const { return undone_ == steps_.size(); }
    const std::string& text() const { return text_; }

  private:
    // The position holds for the text as it stood just before the step. Undoing newest first and
    // redoing oldest first brings that state back each time, so it needs no adjusting.
    struct Step {
        Pos pos;
        std::string removed;
        std::string inserted;
        bool typing;
    };
    std::string text_;
    std::vector<Step> steps_;
    // Counts undone steps at the end of steps_, from 0 up to steps_.size().
    std::size_t undone_ = 0;
    // True only while the last edit was typing and no Undo, Redo or EndTyping came after it.
    bool typingOpen_ = false;
};

std::string RandomBytes(std::mt19937_64& rng, std::size_t n) {
    // Few distinct bytes, so that runs repeat, plus the code page's high half.
    static const char kBytes[] = "ab\r\n\xC0\xFF";
    std::string s(n, '\0');
    // The - 1 leaves out the literal's closing zero byte, so six byte values can come up.
    for (char& c : s) c = kBytes[rng() % (sizeof kBytes - 1)];
    return s;
}

class EditTextModelTest : public ::testing::TestWithParam<unsigned> {};

// Does each random operation on the text and the model, then compares them in full, so a mismatch
// is reported at the operation that caused it. The seed and operation number in the trace are
// enough to repeat it.
TEST_P(EditTextModelTest, RandomEditsMatchAPlainString) {
    const unsigned seed = GetParam();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 rng(seed);
    // Gives a value from 0 to n - 1, and 0 for n = 0, where the remainder would be undefined.
    auto below = [&rng](Pos n) { return n == 0 ? 0 : rng() % n; };

    // A deque keeps its strings in place when one is added. A vector could move them, and a short
    // string's bytes may lie inside the string object, so the text would be left viewing freed
    // memory.
    std::deque<std::string> originals;  // every original shown stays alive
    originals.push_back(RandomBytes(rng, below(200)));
    EditText t;
    Model m;
    t.Reset(originals.back());
    m.Reset(originals.back());
    // A separate copy, since the Detach branch below overwrites the bytes in originals.back().
    std::string original = originals.back();
    Pos cursor = 0;

    for (int op = 0; op < 3000 && !HasFailure(); ++op) {
        SCOPED_TRACE("op " + std::to_string(op));
        const Pos size = m.text().size();
        // Out of 100: 35 typing, 25 general replaces, 15 undos, 13 redos, 8 EndTyping, 2 Detach
        // and 2 Reset.
        const unsigned kind = rng() % 100;
        if (kind < 35) {
            // Typing at the cursor, now and then over a selection or a jump.
            const bool jump = rng() % 8 == 0;
            // Reaches up to size + 2, so some edits start past the end and must be clamped.
            const Pos pos = jump ? below(size + 3) : cursor;
            const Pos n = rng() % 10 == 0 ? below(4) : 0;
            const std::string bytes = RandomBytes(rng, 1 + below(2));
            EXPECT_EQ(Tuple(t.Replace(pos, n, bytes, true)), Tuple(m.Replace(pos, n, bytes, true)));
            // Follows the clamped position, so that the next typed byte usually continues the same
            // step.
            cursor = std::min(pos, size) + bytes.size();
        } else if (kind < 60) {
            const Pos pos = below(size + 3);
            const Pos n = rng() % 20 == 0 ? kFar : below(size / 2 + 3);
            const std::string bytes = RandomBytes(rng, below(6));
            const bool typing = rng() % 4 == 0;
            EXPECT_EQ(Tuple(t.Replace(pos, n, bytes, typing)),
                      Tuple(m.Replace(pos, n, bytes, typing)));
            cursor = std::min(pos, size) + bytes.size();
        } else if (kind < 75) {
            // Must be asked before Undo runs. With no step to undo, the model returns all zeros
            // and the text must do the same.
            const auto predicted = Tuple(t.NextUndo());
            const auto done = Tuple(m.Undo());
            EXPECT_EQ(Tuple(t.Undo()), done);
            EXPECT_EQ(predicted, done) << "NextUndo says what Undo does";
        } else if (kind < 88) {
            const auto predicted = Tuple(t.NextRedo());
            const auto done = Tuple(m.Redo());
            EXPECT_EQ(Tuple(t.Redo()), done);
            EXPECT_EQ(predicted, done) << "NextRedo says what Redo does";
        } else if (kind < 96) {
            t.EndTyping();
            m.EndTyping();
        } else if (kind < 98) {
            // Every byte is inverted after this call, so a piece still pointing at the caller's
            // memory would differ in the comparison below.
            t.Detach();
            // The caller's bytes may change now without the text noticing.
            for (char& c : originals.back()) c = static_cast<char>(~c);
        } else {
            originals.push_back(RandomBytes(rng, below(200)));
            original = originals.back();
            t.Reset(originals.back());
            m.Reset(originals.back());
        }

        const std::string& want = m.text();
        ASSERT_EQ(t.ToString(), want);
        EXPECT_EQ(t.Size(), want.size());
        EXPECT_EQ(t.CanUndo(), m.CanUndo());
        EXPECT_EQ(t.CanRedo(), m.CanRedo());
        if (m.AtOriginal()) {
            EXPECT_FALSE(t.Modified());
        }
        // With steps applied but the bytes equal to the original, as after "a" is typed and
        // deleted again, neither of these two checks applies.
        if (want != original) {
            EXPECT_TRUE(t.Modified());
        }
        for (int r = 0; r < 4; ++r) {
            const Pos pos = below(want.size() + 4);
            const std::size_t n = static_cast<std::size_t>(below(40));
            // substr throws for a position past the end, while Read is expected to give nothing
            // there.
            const std::string expect = pos < want.size() ? want.substr(pos, n) : std::string();
            EXPECT_EQ(ReadText(t, pos, n), expect) << "Read(" << pos << ", " << n << ")";
            EXPECT_EQ(t.At(pos), pos < want.size() ? want[pos] : '\0') << "At(" << pos << ")";
        }
    }
}

// The upper bound is excluded, so the seeds are 1 to 24.
INSTANTIATE_TEST_SUITE_P(EditText, EditTextModelTest, ::testing::Range(1u, 25u));

TEST(EditTextTest, ResetShowsTheCallersBytesUntilDetach) {
    std::string original = "hello world";
    EditText t;
    t.Reset(original);
    EXPECT_FALSE(t.Modified());
    EXPECT_FALSE(t.CanUndo());
    EXPECT_EQ(t.PieceCount(), 1u);

    original[0] = 'J';
    EXPECT_EQ(t.ToString(), "Jello world");
    EXPECT_EQ(t.At(0), 'J');

    // Only the space is replaced; the pieces on either side still show the caller's bytes, so the
    // change to original[10] below appears in the text.
    t.Replace(5, 1, ", ");
    original[10] = 'D';
    EXPECT_EQ(t.ToString(), "Jello, worlD");

    t.Detach();
    original.assign(original.size(), '#');
    EXPECT_EQ(t.ToString(), "Jello, worlD");
    original = std::string(100, '!');  // the caller's storage goes
    ASSERT_TRUE(t.CanUndo());
    // The space put back was not in the visible text when Detach ran, so Detach must also have
    // kept bytes that only the history needs.
    EXPECT_EQ(Tuple(t.Undo()), ChangeTuple(5, 2, 1));
    EXPECT_EQ(t.ToString(), "Jello worlD");
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(Tuple(t.Redo()), ChangeTuple(5, 1, 2));
    EXPECT_EQ(t.ToString(), "Jello, worlD");
    EXPECT_TRUE(t.Modified());
}

// Detaches, edits and undoes first, so that Reset has a copy, added bytes and an undone step to
// drop.
TEST(EditTextTest, ResetForgetsTheHistoryAndTheOldText) {
    std::string first = "first text";
    const std::string second = "second";
    EditText t;
    t.Reset(first);
    t.Detach();
    t.Replace(0, 5, "1st");
    t.Undo();
    EXPECT_TRUE(t.CanRedo());
    t.Reset(second);
    EXPECT_EQ(t.ToString(), "second");
    EXPECT_FALSE(t.CanUndo());
    EXPECT_FALSE(t.CanRedo());
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(Tuple(t.Undo()), ChangeTuple(0, 0, 0));
    EXPECT_EQ(Tuple(t.Redo()), ChangeTuple(0, 0, 0));
    EXPECT_EQ(t.ToString(), "second");

    t.Reset({});
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.PieceCount(), 0u);
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(ReadText(t, 0, 10), "");
    t.Replace(0, 0, "x");
    EXPECT_TRUE(t.Modified());
    // The text is empty again, yet two steps are applied. One Undo brings "x" back, still
    // modified; only the second returns to the original.
    t.Replace(0, 1, "");
    EXPECT_EQ(t.ToString(), "");
    t.Undo();
    EXPECT_TRUE(t.Modified());
    t.Undo();
    EXPECT_FALSE(t.Modified());
}

TEST(EditTextTest, ReplaceOfNothingWithNothingIsNoStep) {
    const std::string original = "abc";
    EditText t;
    t.Reset(original);
    EXPECT_EQ(Tuple(t.Replace(2, 0, "")), ChangeTuple(2, 0, 0));
    // Position 99 is clamped to 3, which leaves nothing to remove, so this counts as empty too.
    EXPECT_EQ(Tuple(t.Replace(99, 5, "", true)), ChangeTuple(3, 0, 0));
    EXPECT_FALSE(t.CanUndo());
    EXPECT_FALSE(t.Modified());
    t.Replace(0, 1, "A");
    t.Undo();
    EXPECT_EQ(Tuple(t.Replace(1, 0, "")), ChangeTuple(1, 0, 0));
    EXPECT_TRUE(t.CanRedo()) << "an empty replace forgot the undone step";
}

// Typing steps: a case's edits on "0123456789", the text they leave, and what
// each Undo then gives back until none is left.
struct TypingOp {
    enum Kind { Type, Replace, Undo, Redo, End } kind;
    Pos pos = 0;
    Pos n = 0;
    const char* bytes = "";
};
// The expected undos are listed newest first, each as position, bytes taken out and bytes given
// back.
struct TypingCase {
    const char* name;
    std::vector<TypingOp> ops;
    const char* text;
    std::vector<ChangeTuple> undos;
};

// The count comes last and may be left out, unlike in Put, where it stands before the bytes:
// Type(1, "x", 3) types over three bytes.
TypingOp Type(Pos pos, const char* bytes, Pos n = 0) { return {TypingOp::Type, pos, n, bytes}; }
TypingOp Put(Pos pos, Pos n, const char* bytes) { return {TypingOp::Replace, pos, n, bytes}; }
TypingOp UndoOp() { return {TypingOp::Undo}; }
TypingOp RedoOp() { return {TypingOp::Redo}; }
TypingOp EndOp() { return {TypingOp::End}; }

class EditTextTypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(EditTextTypingTest, StepsUndoAsTyped) {
    const TypingCase& c = GetParam();
    const std::string original = "0123456789";
    EditText t;
    t.Reset(original);
    for (const TypingOp& op : c.ops) {
        switch (op.kind) {
            case TypingOp::Type:
                t.Replace(op.pos, op.n, op.bytes, true);
                break;
            case TypingOp::Replace:
                t.Replace(op.pos, op.n, op.bytes);
                break;
            case TypingOp::Undo:
                t.Undo();
                break;
            case TypingOp::Redo:
                t.Redo();
                break;
            case TypingOp::End:
                t.EndTyping();
                break;
        }
    }
    EXPECT_EQ(t.ToString(), c.text);
    // The loop's limit of 20 ends the test with a failure if CanUndo never turns false.
    std::vector<ChangeTuple> undos;
    while (t.CanUndo() && undos.size() < 20) undos.push_back(Tuple(t.Undo()));
    EXPECT_EQ(undos, c.undos);
    EXPECT_EQ(t.ToString(), original);
    EXPECT_FALSE(t.Modified());
}

// In TypingOverASelectionGoesOn, "x" replaces "123" and "y" follows at 2, leaving "0xy456789"; one
// Undo takes out two bytes and gives three back, hence {1, 2, 3}. In
// TypingPastTheEndGoesOnAtTheEnd, position 50 becomes 10, so the byte at 11 continues the step.
INSTANTIATE_TEST_SUITE_P(
    EditText, EditTextTypingTest,
    ::testing::Values(TypingCase{"WordUndoesAtOnce",
                                 {Type(2, "w"), Type(3, "o"), Type(4, "r"), Type(5, "d")},
                                 "01word23456789",
                                 {{2, 4, 0}}},
                      TypingCase{"SeveralBytesAtATime",
                                 {Type(10, "ab"), Type(12, "c"), Type(13, "def")},
                                 "0123456789abcdef",
                                 {{10, 6, 0}}},
                      TypingCase{"CursorJumpStartsAStep",
                                 {Type(2, "a"), Type(3, "b"), Type(7, "c"), Type(8, "d")},
                                 "01ab234cd56789",
                                 {{7, 2, 0}, {2, 2, 0}}},
                      TypingCase{"TypingBeforeTheStepStartsAStep",
                                 {Type(5, "a"), Type(5, "b")},
                                 "01234ba56789",
                                 {{5, 1, 0}, {5, 1, 0}}},
                      TypingCase{"EndTypingStartsAStep",
                                 {Type(0, "a"), EndOp(), Type(1, "b")},
                                 "ab0123456789",
                                 {{1, 1, 0}, {0, 1, 0}}},
                      TypingCase{"ReplaceBetweenStartsAStep",
                                 {Type(0, "a"), Put(5, 1, "Z"), Type(1, "b")},
                                 "ab0123Z56789",
                                 {{1, 1, 0}, {5, 1, 1}, {0, 1, 0}}},
                      TypingCase{"ReplaceIsNeverJoined",
                                 {Put(0, 0, "a"), Type(1, "b"), Put(2, 0, "c")},
                                 "abc0123456789",
                                 {{2, 1, 0}, {1, 1, 0}, {0, 1, 0}}},
                      TypingCase{"UndoAndRedoCloseTheStep",
                                 {Type(0, "a"), Type(1, "b"), UndoOp(), RedoOp(), Type(2, "c")},
                                 "abc0123456789",
                                 {{2, 1, 0}, {0, 2, 0}}},
                      TypingCase{"TypingAfterUndoForgetsTheUndone",
                                 {Type(0, "a"), Type(1, "b"), UndoOp(), Type(0, "c")},
                                 "c0123456789",
                                 {{0, 1, 0}}},
                      TypingCase{"TypingOverASelectionGoesOn",
                                 {Type(1, "x", 3), Type(2, "y")},
                                 "0xy456789",
                                 {{1, 2, 3}}},
                      TypingCase{"TypingThatRemovesStartsAStep",
                                 {Type(0, "a"), Type(1, "", 1), Type(1, "b")},
                                 "ab123456789",
                                 {{1, 1, 1}, {0, 1, 0}}},
                      TypingCase{"TypingPastTheEndGoesOnAtTheEnd",
                                 {Type(50, "a"), Type(11, "b")},
                                 "0123456789ab",
                                 {{10, 2, 0}}}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return info.param.name; });

// The step count follows from the 100000 typed bytes: EndTyping after every 10 gives 100000 / 10 =
// 10000 steps.
struct LongTypingCase {
    const char* name;
    bool typing;
    int endEvery;  // EndTyping after this many bytes (0: never)
    std::size_t steps;
};

class EditTextLongTypingTest : public ::testing::TestWithParam<LongTypingCase> {};

// The piece count must stay at three however the bytes are grouped into steps, even with one step
// per byte, so an insertion right after the last one has to lengthen its piece.
TEST_P(EditTextLongTypingTest, TypingInOnePlaceKeepsFewPieces) {
    const LongTypingCase& c = GetParam();
    const std::string original(1000, 'o');
    constexpr Pos kAt = 500;
    constexpr Pos kTyped = 100000;
    EditText t;
    t.Reset(original);
    std::string typed;
    for (Pos i = 0; i < kTyped; ++i) {
        const char b = static_cast<char>('a' + i % 26);
        typed += b;
        t.Replace(kAt + i, 0, std::string_view(&b, 1), c.typing);
        if (c.endEvery != 0 && (i + 1) % static_cast<Pos>(c.endEvery) == 0) t.EndTyping();
    }
    // The original before and after, and the typed bytes between.
    EXPECT_EQ(t.PieceCount(), 3u);
    EXPECT_EQ(t.ToString(), original.substr(0, kAt) + typed + original.substr(kAt));
    // Reads across the border between the typed piece and the rest of the original: two bytes from
    // each.
    EXPECT_EQ(ReadText(t, kAt + kTyped - 2, 4), typed.substr(kTyped - 2) + "oo");

    std::size_t steps = 0;
    while (t.CanUndo()) {
        t.Undo();
        ++steps;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(t.ToString(), original);
    EXPECT_EQ(t.PieceCount(), 1u);
    EXPECT_FALSE(t.Modified());
}

INSTANTIATE_TEST_SUITE_P(EditText, EditTextLongTypingTest,
                         ::testing::Values(LongTypingCase{"OneStep", true, 0, 1},
                                           LongTypingCase{"Words", true, 10, 10000},
                                           LongTypingCase{"NotTyping", false, 0, 100000}),
                         [](const ::testing::TestParamInfo<LongTypingCase>& info) {
                             return info.param.name;
                         });

// Positions in a text longer than any 32-bit count, on a large original that
// fits in memory.
TEST(EditTextTest, PositionsNearTheEndOfALargeText) {
    std::string original(std::size_t{64} << 20, '\0');
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<char>('a' + i % 26);
    const Pos size = original.size();
    EditText t;
    t.Reset(original);

    EXPECT_EQ(ReadText(t, size - 3, 10), original.substr(original.size() - 3));
    EXPECT_EQ(ReadText(t, size, 10), "");
    EXPECT_EQ(ReadText(t, kFar, 10), "");
    EXPECT_EQ(t.At(size - 1), original.back());
    EXPECT_EQ(t.At(size), '\0');
    EXPECT_EQ(t.At(kFar), '\0');

    EXPECT_EQ(Tuple(t.Replace(size + 100, 5, "xy")), ChangeTuple(size, 0, 2));
    EXPECT_EQ(t.Size(), size + 2);
    EXPECT_EQ(ReadText(t, size - 1, 10), original.substr(original.size() - 1) + "xy");
    // The text is size + 2 long here, so from size - 1 there are three bytes to remove: the last
    // original one, "x" and "y". Adding "Q" brings the length back to size.
    EXPECT_EQ(Tuple(t.Replace(size - 1, kFar, "Q")), ChangeTuple(size - 1, 3, 1));
    EXPECT_EQ(t.Size(), size);
    EXPECT_EQ(t.At(size - 1), 'Q');

    // A block from the second byte to the one before the last goes, and comes
    // back with Undo.
    EXPECT_EQ(Tuple(t.Replace(1, size - 2, "")), ChangeTuple(1, size - 2, 0));
    EXPECT_EQ(t.ToString(), original.substr(0, 1) + "Q");
    EXPECT_EQ(Tuple(t.Undo()), ChangeTuple(1, 0, size - 2));
    // Eight bytes are asked for but four are left: three original ones and the "Q", whose step is
    // still applied.
    EXPECT_EQ(ReadText(t, size - 4, 8), original.substr(original.size() - 4, 3) + "Q");
    EXPECT_EQ(ReadText(t, 1ull << 25, 3), original.substr(std::size_t{1} << 25, 3));
    t.Undo();
    t.Undo();
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(t.ToString(), original);
}

#ifdef EDITTEXT_TEST_MMAP
// A text past 4 GB over memory the system only maps as it is written to.
TEST(EditTextTest, PositionsPastFourGigabytes) {
    // Bytes not written read as zero, and a page takes memory only once touched, so the test can
    // afford this size. ToString must wait until the text has been cut down to a few bytes.
    constexpr std::size_t kSize = (std::size_t{5} << 30) + 123;
    void* map = mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) GTEST_SKIP() << "no room to map 5 GB";
    char* bytes = static_cast<char*>(map);
    // Cut to 32 bits this position would be 7, where the mapping holds zero instead of 'F'.
    const Pos far = (Pos{4} << 30) + 7;
    bytes[far] = 'F';
    bytes[kSize - 1] = 'L';

    EditText t;
    t.Reset(std::string_view(bytes, kSize));
    EXPECT_EQ(t.Size(), kSize);
    EXPECT_EQ(t.At(far), 'F');
    // The length is given because the string starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(ReadText(t, kSize - 2, 5), std::string("\0L", 2));

    // One byte becomes two, so everything after it moves up by one and 'L' goes from kSize - 1 to
    // kSize.
    EXPECT_EQ(Tuple(t.Replace(far, 1, "GH")), ChangeTuple(far, 1, 2));
    EXPECT_EQ(ReadText(t, far - 1, 4), std::string("\0GH\0", 4));
    EXPECT_EQ(t.At(kSize), 'L');
    EXPECT_EQ(Tuple(t.Replace(kFar, 0, "!")), ChangeTuple(kSize + 1, 0, 1));
    EXPECT_EQ(ReadText(t, kSize, 5), "L!");
    // The text is kSize + 2 long, so byte 0 and the last three remain: a zero, then a zero, "L"
    // and "!".
    EXPECT_EQ(Tuple(t.Replace(1, kSize - 2, "")), ChangeTuple(1, kSize - 2, 0));
    EXPECT_EQ(t.ToString(), std::string("\0\0L!", 4));
    EXPECT_EQ(Tuple(t.Undo()), ChangeTuple(1, 0, kSize - 2));
    EXPECT_EQ(t.At(far + 1), 'H');
    t.Undo();
    t.Undo();
    EXPECT_FALSE(t.Modified());
    EXPECT_EQ(t.At(far), 'F');
    // The text views the mapping directly, so it has to let go before the memory is unmapped.
    t.Reset({});
    munmap(map, kSize);
}
#endif

// Runs out of memory at each allocation an operation makes in turn, and
// checks after every failure that the text is as it was before: its bytes,
// its history and how the next typed byte joins it.
class StrongGuarantee {
  public:
    struct Op {
        std::string name;
        std::function<Change(EditText&)> run;
        bool allocates = true;  // must have failed at least once
        // Set for operations after which the old end of typing should still be tried, such as an
        // Undo that must have closed the step.
        bool keepsTail = false;
    };

    // Repeats the operation with the failure one allocation later each time, until it gets
    // through. An operation making three allocations fails at n = 1, 2 and 3 and succeeds at 4. A
    // failed try must leave text_ unchanged, so each retry starts from the same state.
    void Run(const Op& op) {
        SCOPED_TRACE(op.name);
        int failures = 0;
        for (long n = 1; n < 10000; ++n) {
            // Copied before arming, since the copy may allocate and would use up the countdown.
            const EditText before = text_;
            allocCountdown = n;
            allocArmed = true;
            bool failed = false;
            std::optional<Change> change;
            try {
                change = op.run(text_);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            // Needed after a success too, where the countdown has not run out and would otherwise
            // fail one of the test's own allocations.
            allocArmed = false;
            if (failed) {
                ++failures;
                SCOPED_TRACE("failed at allocation " + std::to_string(n));
                ExpectSame(before, text_);
                if (::testing::Test::HasFailure()) return;
                continue;
            }
            // The same operation on an untouched copy gives the result that text_ must match after
            // its failed tries.
            EditText expected = before;
            EXPECT_EQ(Tuple(*change), Tuple(op.run(expected)));
            if (!op.keepsTail) {
                tail_.reset();
                // The place where a typed byte could join: "XY" put in at 10 gives 12. An
                // operation that inserts nothing leaves no such place.
                if (change->inserted > 0) tail_ = change->pos + change->inserted;
            }
            ExpectSame(expected, text_);
            break;
        }
        if (op.allocates) {
            EXPECT_GT(failures, 0) << "no allocation was made to fail";
        }
        failures_ += failures;
    }

    int failures() const { return failures_; }

  private:
    // Compares what shows now, then how a typed byte joins, then the whole history back and forth.
    // It works on copies because each of these probes changes the text.
    void ExpectSame(const EditText& want, const EditText& got) {
        ExpectEqualNow(want, got);
        if (tail_ && *tail_ <= want.Size()) {
            // A byte typed where the last insertion ended joins its step
            // exactly when it would have before, in as many pieces.
            EditText a = want;
            EditText b = got;
            a.Replace(*tail_, 0, "t", true);
            b.Replace(*tail_, 0, "t", true);
            EXPECT_EQ(b.PieceCount(), a.PieceCount());
            EXPECT_EQ(Tuple(b.Undo()), Tuple(a.Undo()));
            ExpectEqualNow(a, b);
        }
        // Fresh copies, because typing the probe byte above drops the undone steps that the Redo
        // walk has to see.
        EditText a = want;
        EditText b = got;
        // Goes on while either side has steps left, so a history longer on one side fails the
        // assertion instead of passing unnoticed.
        while (a.CanUndo() || b.CanUndo()) {
            ASSERT_EQ(b.CanUndo(), a.CanUndo());
            EXPECT_EQ(Tuple(b.Undo()), Tuple(a.Undo()));
            ExpectEqualNow(a, b);
        }
        while (a.CanRedo() || b.CanRedo()) {
            ASSERT_EQ(b.CanRedo(), a.CanRedo());
            EXPECT_EQ(Tuple(b.Redo()), Tuple(a.Redo()));
            ExpectEqualNow(a, b);
        }
    }

    static void ExpectEqualNow(const EditText& want, const EditText& got) {
        EXPECT_EQ(got.ToString(), want.ToString());
        EXPECT_EQ(got.Size(), want.Size());
        EXPECT_EQ(got.CanUndo(), want.CanUndo());
        EXPECT_EQ(got.CanRedo(), want.CanRedo());
        EXPECT_EQ(got.Modified(), want.Modified());
        EXPECT_EQ(got.PieceCount(), want.PieceCount());
    }

    EditText text_;
    // Where the last insertion ended, or empty if there is no place to try.
    std::optional<Pos> tail_;
    int failures_ = 0;
};

// The strings shown by Reset are declared before the StrongGuarantee object, so they outlive the
// text that views them.
TEST(EditTextTest, OutOfMemoryLeavesTheTextAsItWas) {
    std::string first = "The quick brown fox jumps over the lazy dog";
    const std::string second = "A second text to show";
    const std::string longer(300, 'L');
    using Op = StrongGuarantee::Op;
    // Captures the bytes by value, so each operation owns what it inserts and can be run again for
    // every failure and for the expected copy.
    auto replace = [](Pos pos, Pos n, std::string bytes, bool typing = false) {
        return [=](EditText& t) { return t.Replace(pos, n, bytes, typing); };
    };
    auto undo = [](EditText& t) { return t.Undo(); };
    auto redo = [](EditText& t) { return t.Redo(); };

    // The order matters: each operation works on the text and history left by the one before. The
    // three typed bytes form one step, for example, which "undo while typing" takes back whole.
    std::vector<Op> ops = {
        {"Reset",
         [&](EditText& t) {
             t.Reset(first);
             return Change{};
         }},
        {"replace a word", replace(4, 5, "slow")},
        {"type a", replace(0, 0, "a", true)},
        {"type b", replace(1, 0, "b", true), false},
        {"type c", replace(2, 0, "c", true), false},
        {"undo while typing", undo, true, true},
        {"redo", redo},
        {"type after redo", replace(3, 0, "d", true)},
        {"insert", replace(10, 0, "XY")},
        {"insert on after it", replace(12, 0, "Z")},
        {"delete to the end", replace(20, kFar, "")},
        {"delete at the start", replace(0, 2, "")},
        {"Detach",
         [](EditText& t) {
             t.Detach();
             return Change{};
         },
         true, true},
        {"undo", undo},
        {"undo again", undo},
        {"redo", redo},
        {"replace, forgetting the undone", replace(2, 1, longer)},
        {"type over a selection", replace(5, 4, "q", true)},
        {"Reset to nothing",
         [](EditText& t) {
             t.Reset({});
             return Change{};
         },
         false},
        {"insert into nothing", replace(0, 0, "abc")},
        {"Reset again",
         [&](EditText& t) {
             t.Reset(second);
             return Change{};
         }},
    };
    // Typing that outgrows the added buffer's room again and again.
    for (int i = 0; i < 40; ++i) {
        // Only the first of these must allocate; later bytes may fit in room already there, and
        // when the buffer does grow, that allocation is failed as well.
        ops.push_back({"type at the end " + std::to_string(i),
                       replace(second.size() + i, 0, std::string(1, char('0' + i % 10)), true),
                       i == 0});
    }
    ops.push_back({"undo the typing", undo});
    ops.push_back({"type in the middle", replace(3, 0, "m", true)});
    ops.push_back({"type a jump", replace(9, 0, "j", true)});

    StrongGuarantee g;
    // Stops at the first operation that fails, since those after it would start from a wrong text.
    for (const Op& op : ops) {
        g.Run(op);
        if (HasFailure()) break;
    }
    // Guards the test itself: if the countdown hardly ever took effect, the comparisons above
    // would prove little.
    EXPECT_GT(g.failures(), 40);
}

}  // namespace
