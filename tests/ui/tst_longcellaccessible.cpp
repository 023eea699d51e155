// What a screen reader finds in a long cell's editor: an editable multi-line
// text it reads in bounded pieces, however long the cell, whose cursor,
// selection, words, lines and characters' places it can ask for and set,
// which it can edit, and which tells it of every move and change.
#include <QAccessible>
#include <QLineEdit>
#include <QtTest>
#include <climits>

#include "UiTestSupport.h"
#include "access/Accessibility.h"
#include "access/LongCellAccessible.h"
#include "grid/CellDelegate.h"
#include "grid/TStringGrid.h"
#include "longcell/LongCellEditor.h"

namespace {

using Pos = LongCellEditor::Pos;

// The unit the cells are made of, twice over: as Windows-1251 bytes, written
// out so that the test does not lean on the program's own encoder, and as the
// characters they stand for. "Солярис и Сталкер. Зеркало ёж. ": words at
// [0,7) [8,9) [10,17) [19,26) [27,29), sentences at [0,19) and [19,31).
const QByteArray kUnitBytes =
    "\xD1\xEE\xEB\xFF\xF0\xE8\xF1 \xE8 \xD1\xF2\xE0\xEB\xEA\xE5\xF0. "
    "\xC7\xE5\xF0\xEA\xE0\xEB\xEE \xB8\xE6. ";
// Windows-1251 holds each character in one byte, so this string and kUnitBytes match position by
// position, and a byte offset in a cell is also its character offset. An edit to one form has to
// be made in the other, with the word and sentence places in the test rows moved to suit.
const QString kUnit = QStringLiteral("Солярис и Сталкер. Зеркало ёж. ");
// The length of both forms of the unit. Expected places are worked out with it: character p of a
// cell is kUnit[p % 31], so position 40 is the space at 9.
constexpr Pos kUnitSize = 31;

// A cell of `size` characters: the unit over and over, cut at `size`.
QByteArray CellBytes(Pos size) {
    // Whole units are added while they fit, then the remainder is cut from the front of one more.
    // A size of 70 gives two units, 62 bytes, and the first 8 of a third; a multiple of 31 adds
    // nothing at the end.
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    while (bytes.size() + kUnitSize <= size) bytes += kUnitBytes;
    bytes += kUnitBytes.left(qsizetype(size) - bytes.size());
    return bytes;
}
// The characters from `from` to `to` of such a cell.
QString CellText(Pos from, Pos to) {
    // Each character is worked out from its own position, so a few characters far into a 50 MB
    // cell can be compared without building the text before them. An empty or reversed range gives
    // an empty string.
    QString text;
    text.reserve(qsizetype(to - from));
    for (Pos i = from; i < to; ++i) text += kUnit[qsizetype(i % kUnitSize)];
    return text;
}

// Of type Pos, so that a product such as 50 * kMB is computed in that type and streams into the
// qint64 columns, where Qt Test insists on the exact type. 50 MB is 52428800 characters, which
// still fits the int offsets of the accessibility interfaces.
constexpr Pos kMB = 1024 * 1024;

// A shown grid whose row 1 title holds `bytes`, its editor open.
struct OpenEditor {
    // Fills the cell before the editor is opened, so that the editor starts on these bytes. It
    // cannot fail a test itself: whatever could not be had stays null, and OPEN_EDITOR reports it.
    explicit OpenEditor(const QByteArray& bytes) {
        grid.FilmModel()->Initialise();
        grid.FilmModel()->SetCellBytes(1, 1, std::string_view(bytes.constData(), bytes.size()));
        // The cast gives null both when no editor came up and when the cell opened in another kind
        // of widget, so one check covers the two.
        editor = qobject_cast<LongCellEditor*>(EditFirstTitle(grid));
        if (!editor) return;
        // Qt keeps the interfaces in a cache of its own and they must not be deleted here. The
        // text and editable interfaces are other faces of the same object, so the three pointers
        // go stale together.
        iface = QAccessible::queryAccessibleInterface(editor);
        text = iface ? iface->textInterface() : nullptr;
        editable = iface ? iface->editableTextInterface() : nullptr;
    }
    // The title cell's bytes.
    QByteArray TitleBytes() const {
        // Reads the table and not the editor, so an edit shows here only after CommitEdit(). The
        // bytes are copied out, so the result does not depend on the view staying valid.
        const std::string_view b = grid.Table().Cells(1, 1);
        return QByteArray(b.data(), qsizetype(b.size()));
    }
    TStringGrid grid;
    // The null defaults are set before the constructor's body runs, which is what lets it return
    // early with the pointers it did not reach still null.
    LongCellEditor* editor = nullptr;
    QAccessibleInterface* iface = nullptr;
    QAccessibleTextInterface* text = nullptr;
    QAccessibleEditableTextInterface* editable = nullptr;
};

// A macro, since QVERIFY2 fails a test by returning from the function it stands in; inside a
// helper it would leave only the helper, and the test would go on with null pointers. It also
// declares the editor in the test's own scope, where it lives to the end of the test.
#define OPEN_EDITOR(open, bytes)                                                        \
    OpenEditor open(bytes);                                                             \
    QVERIFY2(open.editor, "a long cell opens in the long cell editor, with the focus"); \
    QVERIFY2(open.text&& open.editable,                                                 \
             "the editor's accessible interface has the text and editable text interfaces")

using Boundary = QAccessible::TextBoundaryType;
// Which way from the offset an item is asked for. The values pass through int columns of the test
// data and are cast back.
enum Which { Before, At, After };

// One item asked for: its text and where it lies.
struct Item {
    QString text;
    // An interface with nothing to give reports -1 for both ends, and these defaults say the same
    // should it leave them unwritten. A found item is the half-open range [start, end).
    int start = -1;
    int end = -1;
};

// Puts the interface's three calls, which take the same arguments, behind one parameter, so that
// tests can take the direction from a data row or loop over it.
Item Ask(const QAccessibleTextInterface* t, Which which, int offset, Boundary type) {
    Item i;
    switch (which) {
        case Before:
            i.text = t->textBeforeOffset(offset, type, &i.start, &i.end);
            break;
        case At:
            i.text = t->textAtOffset(offset, type, &i.start, &i.end);
            break;
        case After:
            i.text = t->textAfterOffset(offset, type, &i.start, &i.end);
            break;
    }
    return i;
}

// The text is cut to 80 characters because an item can be as long as kAccessibleTextChars, which
// would bury the offsets in a failure message.
QString Describe(const Item& i) {
    return QStringLiteral("\"%1\" [%2, %3)").arg(i.text.left(80)).arg(i.start).arg(i.end);
}

// Accessibility events sent for one object, as far as a test looks at them.
struct Seen {
    // The values are taken out of the event while the handler runs, since the tests look at them
    // only later. A field the event's class does not carry keeps its default.
    QAccessible::Event type = QAccessible::InvalidEvent;
    // Stays false when an event has a text type but is a plain QAccessibleEvent or of another
    // class; a reader's bridge that casts by type could then not get at its place and text.
    bool typed = false;  // sent as the event class that goes with its type
    int position = -1;   // cursor, or where a change was made
    int start = -1;      // selection
    int end = -1;
    QString inserted;
    QString removed;
};
// The one object whose events are kept; null stops the recording. It is global because Qt takes
// the update handler as a plain function pointer, which can carry no state of its own.
QObject* watched = nullptr;
// In the order the events were sent. Replay() depends on that order, for each place is counted in
// the text as the events before it left it.
QList<Seen> seen;

// Qt calls this for the events of every object, so those of other widgets are dropped first. The
// type then chooses the class to look for, and the cast checks that the event really is of it.
void RecordEvent(QAccessibleEvent* event) {
    if (!watched || event->object() != watched) return;
    Seen s;
    s.type = event->type();
    switch (event->type()) {
        case QAccessible::TextCaretMoved:
            // Qt derives its insert, remove, update and selection events from this cursor event,
            // so the class alone would not tell them apart; the type has to be looked at before
            // the cast.
            if (auto* e = dynamic_cast<QAccessibleTextCursorEvent*>(event)) {
                s.typed = true;
                s.position = e->cursorPosition();
            }
            break;
        case QAccessible::TextSelectionChanged:
            if (auto* e = dynamic_cast<QAccessibleTextSelectionEvent*>(event)) {
                s.typed = true;
                s.start = e->selectionStart();
                s.end = e->selectionEnd();
            }
            break;
        case QAccessible::TextInserted:
            if (auto* e = dynamic_cast<QAccessibleTextInsertEvent*>(event)) {
                s.typed = true;
                s.position = e->changePosition();
                s.inserted = e->textInserted();
            }
            break;
        case QAccessible::TextRemoved:
            if (auto* e = dynamic_cast<QAccessibleTextRemoveEvent*>(event)) {
                s.typed = true;
                s.position = e->changePosition();
                s.removed = e->textRemoved();
            }
            break;
        case QAccessible::TextUpdated:
            // An update is a removal and an insertion at one place in a single event, so both
            // texts are kept. Typing over a selection may be told this way or as two separate
            // events, and Replay() takes either.
            if (auto* e = dynamic_cast<QAccessibleTextUpdateEvent*>(event)) {
                s.typed = true;
                s.position = e->changePosition();
                s.inserted = e->textInserted();
                s.removed = e->textRemoved();
            }
            break;
        default:
            // Events of other types, such as a change of focus, leave without being recorded, so
            // `seen` holds nothing but the five kinds above.
            return;
    }
    seen << s;
}

// What the text events seen say the text became, applied to `text`; a null
// string when one of them does not fit it.
QString Replay(QString text, const QList<Seen>& events) {
    // Applies the events one after another to a copy of the text. With "абвг", a removal of "бв"
    // at 1 followed by an insertion of "ж" at 1 gives "агв"-free "ажг"; in the other order the
    // same places would not fit.
    for (const Seen& s : events) {
        if (s.type != QAccessible::TextInserted && s.type != QAccessible::TextRemoved &&
            s.type != QAccessible::TextUpdated) {
            // Moves of the cursor and the selection lie between the changes but do not alter the
            // text.
            continue;
        }
        // A place equal to the size is allowed, for that is where text is appended. The texts
        // given should not be empty: QString compares a null string and an empty one as equal, so
        // a misfit would then look like a match.
        if (!s.typed || s.position < 0 || s.position > text.size()) return {};
        // Where the removed text is not at hand, Qt's own editors tell as
        // many spaces.
        const qsizetype n = s.removed.size();
        // mid() stops at the end of the text, so a removal said to reach past it comes out shorter
        // than the text it tells of and does not match. With nothing removed both sides are empty
        // and a plain insertion passes.
        if (text.mid(s.position, n) != s.removed && s.removed != QString(n, u' ')) return {};
        // One call serves all three kinds: an empty `removed` makes it an insertion and an empty
        // `inserted` a removal.
        text.replace(s.position, s.removed.size(), s.inserted);
    }
    return text;
}

// Types one character as a keyboard that has it does.
void Type(QWidget* widget, QChar c) {
    // Qt numbers a letter's key by its upper-case code, so ё (U+0451) is sent as key U+0401, while
    // the text passed along stays the lower-case letter. The text is given outright because it,
    // and not the key, is what an editor inserts.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(c.toUpper().unicode()), QString(c),
                        Qt::NoModifier);
}

// The editor's actions whose events are looked at, by name.
enum class Act {
    // The values travel as ints through the data rows of tellsOfMovesAndChanges, so a new action
    // needs both a row there and a case in its switch.
    KeyRight,
    ShiftRight,
    SetCursor,
    SelectRange,
    Type,
    Backspace,
    DeleteSelection,
    TypeOverSelection,
    Undo,
    InterfaceReplace,
};

}  // namespace

// Qt Test runs the private slots in the order they are declared, and a slot once for each row its
// _data partner adds. Every editor test opens a grid of its own, so rows share only the recorder's
// two globals and what initTestCase() found out.
class LongCellAccessibleTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // Each call makes a new editor. Qt caches the interface it first gives for an object, so
        // one editor asked both before and after the installation could answer the second time
        // from the cache.
        const auto editorIsText = [] {
            LongCellEditor editor;
            QAccessibleInterface* own = QAccessible::queryAccessibleInterface(&editor);
            return own && own->textInterface() && own->editableTextInterface();
        };
        // This has to stay ahead of InstallAccessibility(): it is the only moment in the run when
        // an editor can be seen without it. The answers are kept for the first test, since a
        // failure there names the case it belongs to.
        textBeforeInstall_ = editorIsText();
        InstallAccessibility();
        textAfterInstall_ = editorIsText();
        // From here on the handler is called throughout the run, but it records nothing until a
        // test sets `watched`.
        QAccessible::installUpdateHandler(RecordEvent);
        // Run with an accessibility bus, the events must come through.
        if (qEnvironmentVariableIsSet("FILMBASE_EXPECT_ACCESSIBILITY")) {
            // The bus answers through the event loop some time after start-up, so this waits with
            // events being processed, for up to 15 seconds. Without the wait the event tests could
            // find accessibility inactive and be skipped in a run meant to cover them.
            QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                      "accessibility is switched on by the bus", 15000);
        }
    }
    // Runs before every test and every data row. largeChangesAreToldBounded() relies on it for an
    // empty list, and no pointer to an earlier row's editor stays watched.
    void init() {
        watched = nullptr;
        seen.clear();
    }

    // The editor's interface comes from the one install that start-up and
    // the window tests call, not from the editor itself: an editor made
    // before it is Qt's plain widget, one made after it an editable text.
    void accessibilityComesFromTheOneInstall() {
        QVERIFY2(!textBeforeInstall_,
                 "the editor installs no interface of its own; InstallAccessibility() does");
        QVERIFY2(textAfterInstall_, "InstallAccessibility() makes every LongCellEditor a text");
    }

    // The editor is an editable multi-line text with the focus, named as the
    // widget is, reaching a reader through both text interfaces.
    void describesItselfAsAnEditableText_data() {
        // The string literals in the rows below go into QString columns because Qt Test turns a
        // const char* into a QString, reading it as UTF-8.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("just long, named") << qint64(CellDelegate::kLongCell + 1) << "Название";
        QTest::newRow("50 MB, unnamed") << 50 * kMB << QString();
    }
    void describesItselfAsAnEditableText() {
        QFETCH(qint64, size);
        QFETCH(QString, name);
        OPEN_EDITOR(open, CellBytes(size));
        // Named only after the interface was fetched, so the name has to be read from the widget
        // when it is asked for and not kept from the interface's creation.
        open.editor->setAccessibleName(name);
        QCOMPARE(open.iface->role(), QAccessible::EditableText);
        const QAccessible::State s = open.iface->state();
        QVERIFY2(s.editable, "the text can be edited");
        QVERIFY2(s.multiLine, "the text is wrapped into lines");
        QVERIFY2(s.selectableText, "its text can be selected");
        QVERIFY2(s.focusable && s.focused, "the editor has the focus");
        QVERIFY2(!s.readOnly && !s.invisible, "it is shown and writable");
        QCOMPARE(open.iface->text(QAccessible::Name), name);
        // QCOMPARE needs the same type on both sides, hence the cast up to QObject*.
        QCOMPARE(open.iface->object(), static_cast<QObject*>(open.editor));
    }

    // However long the cell, its length is told and no answer is longer than
    // a reader is given at once; a range asked for is cut at its end.
    void textStaysBounded_data() {
        QTest::addColumn<qint64>("size");
        QTest::newRow("just long") << qint64(CellDelegate::kLongCell + 1);
        // Seven characters over the bound, so the answer for the whole text must drop exactly the
        // last seven.
        QTest::newRow("just over the bound") << qint64(kAccessibleTextChars + 7);
        QTest::newRow("50 MB") << 50 * kMB;
    }
    void textStaysBounded() {
        QFETCH(qint64, size);
        OPEN_EDITOR(open, CellBytes(size));
        const QAccessibleTextInterface* t = open.text;
        QCOMPARE(t->characterCount(), int(size));
        // What a bounded answer from the start should hold: the whole text if it fits, otherwise
        // its first kAccessibleTextChars characters.
        const Pos head = std::min<Pos>(size, kAccessibleTextChars);
        const QString value = open.iface->text(QAccessible::Value);
        QVERIFY2(value == CellText(0, head), "the value is the start of the text, bounded");
        QVERIFY2(t->text(0, t->characterCount()) == value, "the whole text is cut as the value");
        QVERIFY2(t->text(0, -1) == value, "an end of -1 is the text's end");
        // The bound is on an answer's length, not on the offset: the last five characters are
        // given even when they lie 50 million characters in.
        QCOMPARE(t->text(int(size) - 5, int(size)), CellText(size - 5, size));
        QCOMPARE(t->text(int(size) - 5, int(size) + 100), CellText(size - 5, size));
        // The start is moved up to 0 and the end stays put, so five characters come back and not
        // eight.
        QCOMPARE(t->text(-3, 5), CellText(0, 5));
        // A reversed range is not turned round when reading, unlike in deleteText(), where the
        // "delete backwards" row expects it to be.
        QVERIFY2(t->text(10, 5).isEmpty(), "a range ending before it starts is empty");
        const int mid = int(size / 2);
        // Asks for twice the bound from the middle. In a cell that ends sooner the text's end does
        // the cutting, which is what the min() allows for.
        QVERIFY2(t->text(mid, mid + 2 * kAccessibleTextChars) ==
                     CellText(mid, std::min<Pos>(size, mid + kAccessibleTextChars)),
                 "a long range is cut after its first kAccessibleTextChars characters");
        int start = 0;
        int end = 0;
        QVERIFY2(t->attributes(mid, &start, &end).isEmpty(), "plain text has no attributes");
        QVERIFY2(start == 0 && end == int(size), "one run of no attributes covers the text");
        // Checked last, after reads at the start, the middle and the end. Had any of them laid out
        // the text it passed over, the 50 MB cell would count far more than ten paragraphs.
        QVERIFY2(open.editor->LaidOutParagraphs() < 10,
                 qPrintable(QStringLiteral("reading lays out only what is in view, not %1 "
                                           "paragraphs")
                                .arg(open.editor->LaidOutParagraphs())));
    }

    // Characters, words and sentences as Qt's own text fields give them,
    // anywhere in the cell, however long.
    void boundaries_data() {
        // Offsets and expected ranges are given within the unit, and the test adds `base`. "word
        // after" far in, with base 31000, asks at 31009 and expects [31010, 31017). Sixteen cases
        // at three places make 48 rows.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("base");  // where the unit holding the offset starts
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("which");
        QTest::addColumn<int>("offset");  // in the unit
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");  // in the unit
        QTest::addColumn<int>("end");
        const struct {
            const char* name;
            Boundary type;
            Which which;
            int offset;
            const char* text;
            int start;
            int end;
        } cases[] = {
            {"char at", QAccessible::CharBoundary, At, 2, "л", 2, 3},
            {"char before", QAccessible::CharBoundary, Before, 2, "о", 1, 2},
            {"char after", QAccessible::CharBoundary, After, 2, "я", 3, 4},
            {"Cyrillic ё", QAccessible::CharBoundary, At, 27, "ё", 27, 28},
            {"word at its middle", QAccessible::WordBoundary, At, 3, "Солярис", 0, 7},
            {"word at its start", QAccessible::WordBoundary, At, 10, "Сталкер", 10, 17},
            {"word at a space", QAccessible::WordBoundary, At, 7, " ", 7, 8},
            {"word at a full stop", QAccessible::WordBoundary, At, 17, ". ", 17, 19},
            {"word before", QAccessible::WordBoundary, Before, 19, ". ", 17, 19},
            {"word before a space", QAccessible::WordBoundary, Before, 26, "Зеркало", 19, 26},
            {"word after", QAccessible::WordBoundary, After, 9, "Сталкер", 10, 17},
            {"word after a word", QAccessible::WordBoundary, After, 20, " ", 26, 27},
            {"short word", QAccessible::WordBoundary, At, 28, "ёж", 27, 29},
            {"sentence at", QAccessible::SentenceBoundary, At, 12, "Солярис и Сталкер. ", 0, 19},
            {"sentence after", QAccessible::SentenceBoundary, After, 5, "Зеркало ёж. ", 19, 31},
            {"sentence before", QAccessible::SentenceBoundary, Before, 20, "Солярис и Сталкер. ", 0,
             19},
        };
        // Every base is a multiple of the unit and leaves at least one whole unit in front, so
        // that items before the offset and sentence starts are looked for in real text. Each size
        // reaches well past its base, so no expected item is cut off by the end of the cell.
        const struct {
            const char* name;
            Pos size;
            Pos base;
        } places[] = {
            {"start", Pos(CellDelegate::kLongCell) + 100, kUnitSize},
            {"far in", 40000, 1000 * kUnitSize},
            {"50 MB, far in", 50 * kMB, 1000000 * kUnitSize},
        };
        for (const auto& p : places) {
            for (const auto& c : cases) {
                QTest::addRow("%s, %s", p.name, c.name)
                    << qint64(p.size) << qint64(p.base) << int(c.type) << int(c.which) << c.offset
                    << QString::fromUtf8(c.text) << c.start << c.end;
            }
        }
    }
    void boundaries() {
        QFETCH(qint64, size);
        QFETCH(qint64, base);
        QFETCH(int, type);
        QFETCH(int, which);
        QFETCH(int, offset);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        OPEN_EDITOR(open, CellBytes(size));
        const Item got = Ask(open.text, Which(which), int(base) + offset, Boundary(type));
        // Text and both ends are checked together, so that a failure shows the whole answer and
        // not just the first part that differs.
        QVERIFY2(got.text == text && got.start == int(base) + start && got.end == int(base) + end,
                 qPrintable(Describe(got)));
    }

    // Offset by offset, near both ends and in the middle, the answers are
    // those of Qt's own line edit over the same text, which reads it whole.
    void boundariesMatchQtsOwn_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("characters") << int(QAccessible::CharBoundary);
        QTest::newRow("words") << int(QAccessible::WordBoundary);
        QTest::newRow("sentences") << int(QAccessible::SentenceBoundary);
    }
    void boundariesMatchQtsOwn() {
        QFETCH(int, type);
        // 20000 is 645 units and 5 characters, so the text stops inside a word, at "Соляр", and
        // the offsets near the end meet a word and a sentence left unfinished.
        constexpr int kSize = 20000;
        OPEN_EDITOR(open, CellBytes(kSize));
        QLineEdit line;
        // A line edit cuts its text at 32767 characters unless told otherwise. Lifting the limit
        // keeps the two texts the same whatever kSize is.
        line.setMaxLength(INT_MAX);
        line.setText(CellText(0, kSize));
        const QAccessibleTextInterface* qt =
            QAccessible::queryAccessibleInterface(&line)->textInterface();
        QVERIFY(qt);
        QList<int> offsets;
        // Three runs of 71 offsets: 0 to 70, 9965 to 10035 and 19930 to 20000. Each is longer than
        // two units, so every place in the unit is tried at least twice in each run, and the last
        // one includes the very end.
        for (int i = 0; i <= 70; ++i) offsets << i << kSize / 2 - 35 + i << kSize - 70 + i;
        // By the interface's convention -1 stands for the end of the text and -2 for the cursor.
        offsets << -1 << -2;
        // Both cursors must stand at the same place, or the answers for offset -2 would be about
        // different text. 9000 is 290 units and 10, the first letter of "Сталкер".
        line.setCursorPosition(9000);
        open.text->setCursorPosition(9000);
        for (const int offset : std::as_const(offsets)) {
            for (const Which which : {Before, At, After}) {
                // Qt's own rules never end when asked for the word or the
                // sentence at the very end; that case has its own test.
                if (which == At && (offset == -1 || offset == kSize) &&
                    type != QAccessible::CharBoundary) {
                    continue;
                }
                const Item want = Ask(qt, which, offset, Boundary(type));
                const Item got = Ask(open.text, which, offset, Boundary(type));
                // When Qt's own field finds nothing, only the emptiness of its text is taken as
                // the model, not the offsets it leaves; the long cell's interface must give -1 for
                // both ends.
                const bool same =
                    want.text.isEmpty()
                        ? got.text.isEmpty() && got.start == -1 && got.end == -1
                        : got.text == want.text && got.start == want.start && got.end == want.end;
                QVERIFY2(same, qPrintable(QStringLiteral("%1 offset %2: %3, Qt's own %4")
                                              .arg(int(which))
                                              .arg(offset)
                                              .arg(Describe(got), Describe(want))));
            }
        }
    }

    // At the very end the word and the sentence asked for are the last ones;
    // there is no character, and nothing after.
    void boundariesAtTheEnd_data() {
        // The expected ends are counted back from the cell's end, so that they hold for either
        // size; -1 marks a row where nothing is to be found.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");  // back from the end
        QTest::addColumn<int>("end");
        // 6207 characters, the last seven being "Солярис". A start of 7 back therefore means 6200
        // and an end of 0 back means 6207.
        const Pos endsInWord = 200 * kUnitSize + 7;  // "... Солярис"
        const Pos endsInStop = 200 * kUnitSize;      // "... ёж. "
        QTest::newRow("word at the end of a word")
            << qint64(endsInWord) << int(QAccessible::WordBoundary) << int(At) << "Солярис" << 7
            << 0;
        QTest::newRow("word at the end after a full stop")
            << qint64(endsInStop) << int(QAccessible::WordBoundary) << int(At) << ". " << 2 << 0;
        QTest::newRow("sentence at the end")
            << qint64(endsInStop) << int(QAccessible::SentenceBoundary) << int(At) << "Зеркало ёж. "
            << 12 << 0;
        QTest::newRow("sentence at the end of an unended one")
            << qint64(endsInWord) << int(QAccessible::SentenceBoundary) << int(At) << "Солярис" << 7
            << 0;
        QTest::newRow("word before the end") << qint64(endsInWord) << int(QAccessible::WordBoundary)
                                             << int(Before) << "Солярис" << 7 << 0;
        QTest::newRow("no character at the end")
            << qint64(endsInWord) << int(QAccessible::CharBoundary) << int(At) << "" << -1 << -1;
        QTest::newRow("nothing after the end")
            << qint64(endsInWord) << int(QAccessible::WordBoundary) << int(After) << "" << -1 << -1;
    }
    void boundariesAtTheEnd() {
        QFETCH(qint64, size);
        QFETCH(int, type);
        QFETCH(int, which);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        OPEN_EDITOR(open, CellBytes(size));
        // The end is asked for in both ways, as the size and as -1, and the answers must agree.
        for (const int offset : {int(size), -1}) {
            const Item got = Ask(open.text, Which(which), offset, Boundary(type));
            // A row that expects nothing needs its -1 passed on as it is; counted back from 6207
            // it would turn into 6208.
            const bool found = start >= 0;
            QVERIFY2(got.text == text && got.start == (found ? int(size) - start : -1) &&
                         got.end == (found ? int(size) - end : -1),
                     qPrintable(QStringLiteral("at %1: %2").arg(offset).arg(Describe(got))));
        }
    }

    // Lines are the lines shown: they follow one another without a gap,
    // each on one row of the view, the next below it.
    void linesAreTheShownLines_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("from");
        QTest::newRow("start of a long cell") << qint64(CellDelegate::kLongCell + 500) << qint64(0);
        QTest::newRow("middle of 50 MB") << 50 * kMB << 25 * kMB;
    }
    void linesAreTheShownLines() {
        QFETCH(qint64, size);
        QFETCH(qint64, from);
        OPEN_EDITOR(open, CellBytes(size));
        const QAccessibleTextInterface* t = open.text;
        // Places exist on screen only for what is in view, so the cursor is moved first to bring
        // the part walked through into the viewport.
        open.editor->SetCursorPosition(from);
        Item line = Ask(t, At, int(from), QAccessible::LineBoundary);
        QVERIFY2(line.start <= from && from < line.end, qPrintable(Describe(line)));
        // The walk starts at the top of the view, wherever the cursor's line
        // was scrolled to.
        const int top = t->offsetAtPoint(open.editor->viewport()->mapToGlobal(QPoint(2, 2)));
        QVERIFY2(top >= 0 && top <= from,
                 qPrintable(QStringLiteral("top of the view %1").arg(top)));
        // The check above made sure that the top of the view is not below `from`, so the walk
        // starts with lines that are shown.
        line = Ask(t, At, top, QAccessible::LineBoundary);
        int shown = 0;
        // At most 40 lines are walked, so in a 50 MB cell the loop stops long before the text
        // does. The text is checked on every line, the places on screen only while they are in
        // view.
        for (int n = 0; n < 40 && line.start >= 0; ++n) {
            QVERIFY2(line.text == CellText(line.start, line.end), qPrintable(Describe(line)));
            QVERIFY2(line.end - line.start <= kAccessibleTextChars, "a line is bounded");
            // An offset between the ends must lead to the same line as its start. In a line of one
            // character this is the start itself, since the end is not part of the range.
            const int inside = (line.start + line.end) / 2;
            const Item again = Ask(t, At, inside, QAccessible::LineBoundary);
            QVERIFY2(again.start == line.start && again.end == line.end,
                     qPrintable(Describe(again)));
            const QRect first = t->characterRect(line.start);
            const QRect middle = t->characterRect(inside);
            const Item next = Ask(t, After, line.start, QAccessible::LineBoundary);
            if (next.start < 0) {
                // The only acceptable reason for there being no next line is that this one reaches
                // the end of the text.
                QCOMPARE(line.end, int(size));
                break;
            }
            QVERIFY2(next.start == line.end, qPrintable(Describe(next)));
            // Going back from the next line must return to this one; together with the equality
            // above it shows that the lines neither overlap nor leave a gap.
            const Item back = Ask(t, Before, next.start, QAccessible::LineBoundary);
            QVERIFY2(back.start == line.start && back.end == line.end, qPrintable(Describe(back)));
            const QRect below = t->characterRect(next.start);
            // An empty rectangle means that the character is not in view. Such lines are left out
            // of the comparison, as there is no place to compare.
            if (!first.isEmpty() && !below.isEmpty()) {
                ++shown;
                QVERIFY2(first.top() == middle.top(), "a line is one row of the view");
                QVERIFY2(below.top() > first.top(), "the next line is shown below it");
            }
            line = next;
        }
        // Makes sure that the comparisons of places took place at all: with every rectangle empty,
        // the loop above would have passed without looking at one.
        QVERIFY2(shown >= 3, qPrintable(QStringLiteral("only %1 lines were in view").arg(shown)));
    }

    // A reader's paragraphs are bounded pieces of the one paragraph the cell
    // is: they follow one another to its end, each but the last ending after
    // a space; the whole text asked for at an offset is its piece.
    void paragraphsArePiecesOfTheText_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("from");  // where the walk starts
        QTest::newRow("three pieces") << qint64(3 * kAccessibleTextChars) << qint64(0);
        QTest::newRow("50 MB, far in") << 50 * kMB << 40 * kMB;
        // Starts two bounds before the end, so that the walk also meets the last piece of a very
        // long text.
        QTest::newRow("50 MB, the last pieces") << 50 * kMB << 50 * kMB - 2 * kAccessibleTextChars;
        QTest::newRow("short") << qint64(CellDelegate::kLongCell + 1) << qint64(0);
    }
    void paragraphsArePiecesOfTheText() {
        QFETCH(qint64, size);
        QFETCH(qint64, from);
        OPEN_EDITOR(open, CellBytes(size));
        const QAccessibleTextInterface* t = open.text;
        Item piece = Ask(t, At, int(from), QAccessible::ParagraphBoundary);
        QVERIFY2(piece.start <= from && from < piece.end, qPrintable(Describe(piece)));
        const Item whole = Ask(t, At, int(from), QAccessible::NoBoundary);
        QVERIFY2(whole.start == piece.start && whole.end == piece.end,
                 qPrintable("the whole text at an offset is its piece: " + Describe(whole)));
        QVERIFY2(Ask(t, Before, int(from), QAccessible::NoBoundary).start == -1 &&
                     Ask(t, After, int(from), QAccessible::NoBoundary).start == -1,
                 "nothing is before or after the whole text");
        // The piece before must end where this one starts, even though the walk began in the
        // middle of the cell: where the cuts fall may not depend on the direction they are reached
        // from. At the start of the text there is none.
        const Item earlier = Ask(t, Before, piece.start, QAccessible::ParagraphBoundary);
        QVERIFY2(piece.start == 0 ? earlier.start == -1 : earlier.end == piece.start,
                 qPrintable(Describe(earlier)));
        // Six pieces are enough to see the pattern; a walk that reaches the end sooner returns
        // from inside the loop.
        for (int n = 0; n < 6; ++n) {
            QVERIFY2(piece.end - piece.start <= kAccessibleTextChars, "a piece is bounded");
            QVERIFY2(piece.text == CellText(piece.start, piece.end), qPrintable(Describe(piece)));
            // The last character of the piece is at end - 1. The end itself already belongs to the
            // next piece.
            const Item again = Ask(t, At, piece.end - 1, QAccessible::ParagraphBoundary);
            QVERIFY2(again.start == piece.start && again.end == piece.end,
                     qPrintable(Describe(again)));
            const Item next = Ask(t, After, piece.start, QAccessible::ParagraphBoundary);
            if (next.start < 0) {
                QVERIFY2(piece.end == int(size), qPrintable(Describe(piece)));
                return;
            }
            // Checked only once a next piece is known to exist: the last piece ends wherever the
            // text does, which need not be after a space.
            QVERIFY2(piece.text.endsWith(u' '), "a piece ends after a space");
            QVERIFY2(next.start == piece.end, qPrintable(Describe(next)));
            const Item back = Ask(t, Before, next.start, QAccessible::ParagraphBoundary);
            QVERIFY2(back.start == piece.start && back.end == piece.end,
                     qPrintable(Describe(back)));
            piece = next;
        }
        // Reached only after six pieces with no end. As a piece is at most kAccessibleTextChars
        // long, a cell of up to six bounds may need more than that only if its pieces are too
        // short.
        QVERIFY2(size > 6 * kAccessibleTextChars, "the walk reached the end");
    }

    // The cursor and the selection set through the interface are the
    // editor's, clipped to the text, and read back as they were set.
    void cursorAndSelection_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("cursor");  // asked for
        QTest::addColumn<int>("anchor");  // selection asked for: anchor to cursor
        QTest::addColumn<int>("cursorAt");
        QTest::addColumn<int>("anchorAt");
        // The "past both ends" row asks for n + 100 and -5, which must be brought to n and 0.
        const int n = int(CellDelegate::kLongCell) + 50;
        QTest::newRow("in the text") << qint64(n) << 100 << 3 << 100 << 3;
        QTest::newRow("backwards") << qint64(n) << 3 << 100 << 3 << 100;
        QTest::newRow("past both ends") << qint64(n) << n + 100 << -5 << n << 0;
        QTest::newRow("50 MB, far in") << 50 * kMB << 40000000 << 39000000 << 40000000 << 39000000;
    }
    void cursorAndSelection() {
        QFETCH(qint64, size);
        QFETCH(int, cursor);
        QFETCH(int, anchor);
        QFETCH(int, cursorAt);
        QFETCH(int, anchorAt);
        OPEN_EDITOR(open, CellBytes(size));
        QAccessibleTextInterface* t = open.text;
        t->setCursorPosition(cursor);
        QCOMPARE(open.editor->CursorPosition(), Pos(cursorAt));
        QCOMPARE(t->cursorPosition(), cursorAt);
        QCOMPARE(t->selectionCount(), 0);

        // The interface's start becomes the anchor and its end the cursor, so a selection keeps
        // its direction: asked from 100 to 3, the cursor stands at 3.
        t->setSelection(0, anchor, cursor);
        QCOMPARE(open.editor->Anchor(), Pos(anchorAt));
        QCOMPARE(open.editor->CursorPosition(), Pos(cursorAt));
        QCOMPARE(t->selectionCount(), 1);
        int start = -1;
        int end = -1;
        t->selection(0, &start, &end);
        // The ends are read back in ascending order whatever the direction, so "backwards" gives
        // [3, 100).
        QVERIFY2(start == std::min(anchorAt, cursorAt) && end == std::max(anchorAt, cursorAt),
                 qPrintable(QStringLiteral("selection [%1, %2)").arg(start).arg(end)));
        // The two variables still hold the first selection, so the zeros show that an index out of
        // range is answered by writing them and not by leaving them alone.
        t->selection(1, &start, &end);
        QVERIFY2(start == 0 && end == 0, "there is one selection only");

        t->removeSelection(0);
        QCOMPARE(t->selectionCount(), 0);
        // Removing the selection only lets go of the anchor; a reader's cursor must not jump
        // because of it.
        QCOMPARE(t->cursorPosition(), cursorAt);

        // With nothing selected this has to do what setSelection() did above, from the same
        // arguments.
        t->addSelection(anchor, cursor);
        QCOMPARE(t->selectionCount(), 1);
        t->selection(0, &start, &end);
        QVERIFY2(start == std::min(anchorAt, cursorAt) && end == std::max(anchorAt, cursorAt),
                 "an added selection is the one selection");
    }

    // A character in view is where the interface says on screen, and the
    // point there leads back to it; scrolling brings a far one into view.
    void characterPlaces_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("pos");
        QTest::newRow("first") << qint64(CellDelegate::kLongCell + 10) << 0;
        QTest::newRow("in the second paragraph")
            << qint64(CellDelegate::kLongCell + 10) << int(LongCellEditor::kSegmentChars + 20);
        // 40000001 is 19 into its unit, the first letter of "Зеркало". The character after it is
        // in the same word, which the check further down for a neighbour to the right on the same
        // row depends on.
        QTest::newRow("50 MB, far in") << 50 * kMB << 40000001;
    }
    void characterPlaces() {
        QFETCH(qint64, size);
        QFETCH(int, pos);
        OPEN_EDITOR(open, CellBytes(size));
        QAccessibleTextInterface* t = open.text;
        // Has to come before the place is asked for, as a character out of view has an empty
        // rectangle.
        t->scrollToSubstring(pos, pos + 5);
        const QRect r = t->characterRect(pos);
        QVERIFY2(!r.isEmpty(), "the character scrolled to is in view");
        // The interface speaks in screen coordinates, so the viewport's rectangle is taken there
        // too before the two are compared.
        const QRect view(open.editor->viewport()->mapToGlobal(QPoint(0, 0)),
                         open.editor->viewport()->size());
        QVERIFY2(view.contains(r), qPrintable(QStringLiteral("%1,%2 %3x%4 lies in the view")
                                                  .arg(r.x())
                                                  .arg(r.y())
                                                  .arg(r.width())
                                                  .arg(r.height())));
        QVERIFY2(open.iface->rect().contains(r), "and in the editor's own rectangle");
        const int y = r.center().y();
        // A point gives the nearest gap between characters, as a mouse click does. For a character
        // 8 wide at 100, the point at 102 lies in its left half and gives pos, and the one at 105
        // in its right half gives pos + 1.
        QCOMPARE(t->offsetAtPoint(QPoint(r.left() + r.width() / 4, y)), pos);
        QCOMPARE(t->offsetAtPoint(QPoint(r.right() - r.width() / 4, y)), pos + 1);
        // QRect::right() is the last column inside the rectangle, left + width - 1, so a neighbour
        // that touches it starts one further on.
        const QRect next = t->characterRect(pos + 1);
        QVERIFY2(next.top() == r.top() && next.left() >= r.right(),
                 "the next character is to its right");
        QCOMPARE(t->offsetAtPoint(view.topLeft() - QPoint(5, 5)), -1);
        // Takes the end of the cell that is farther from `pos`: the last character for a place in
        // the first half, character 0 otherwise.
        const int far = pos < t->characterCount() / 2 ? t->characterCount() - 1 : 0;
        QVERIFY2(t->characterRect(far).isEmpty(),
                 "a character far out of view has no place on screen");
    }

    // Deleting, inserting and replacing through the interface change the
    // cell as typing does: fitted to what it holds, one step of the history
    // each, the user's cursor staying with its text.
    void editsChangeTheCell_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");  // what stands in [start, end) afterwards
        QTest::addColumn<int>("cursor");        // before the edit
        QTest::addColumn<int>("cursorAfter");
        // In the rows below the cursor's new place follows from the lengths: three characters put
        // in at 0 move it from 10 to 13, and eight taken out before it move it from 10 to 2. A
        // cursor inside a deleted range falls to the range's start, so 10 in [5, 15) becomes 5.
        const qint64 n = qint64(CellDelegate::kLongCell) + 100;
        QTest::newRow("insert before the cursor")
            << n << "insert" << 0 << 0 << "Ёж " << QByteArray("\xA8\xE6 ") << 10 << 13;
        QTest::newRow("insert at the end")
            << n << "insert" << int(n) << int(n) << "ок" << QByteArray("\xEE\xEA") << 0 << 0;
        // Windows-1251 has no é, so a plain e is stored and the length stays at seven. The cursor
        // stands just where the text goes in and ends up behind it, at 15.
        QTest::newRow("insert what the file cannot hold")
            << n << "insert" << 8 << 8 << "Amélie " << QByteArray("Amelie ") << 8 << 15;
        QTest::newRow("delete before the cursor")
            << n << "delete" << 0 << 8 << "" << QByteArray() << 10 << 2;
        QTest::newRow("delete around the cursor")
            << n << "delete" << 5 << 15 << "" << QByteArray() << 10 << 5;
        QTest::newRow("delete backwards")
            << n << "delete" << 8 << 0 << "" << QByteArray() << 30 << 22;
        QTest::newRow("replace a word") << n << "replace" << 10 << 17 << "Зеркало"
                                        << QByteArray("\xC7\xE5\xF0\xEA\xE0\xEB\xEE") << 40 << 40;
        // The cursor starts inside the word replaced, so its new place has no single right answer;
        // for this row the test accepts a range and does not use the last column.
        QTest::newRow("replace around the cursor")
            << n << "replace" << 10 << 17 << "ёж" << QByteArray("\xB8\xE6") << 12 << 12;
        QTest::newRow("50 MB, delete far in") << 50 * kMB << "delete" << 40000000 << 40000010 << ""
                                              << QByteArray() << 40000020 << 40000010;
        QTest::newRow("50 MB, insert far in")
            << 50 * kMB << "insert" << 40000000 << 40000000 << "ж" << QByteArray("\xE6") << 0 << 0;
    }
    void editsChangeTheCell() {
        QFETCH(qint64, size);
        QFETCH(QString, op);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(int, cursor);
        QFETCH(int, cursorAfter);
        const QByteArray before = CellBytes(size);
        OPEN_EDITOR(open, before);
        open.editor->SetCursorPosition(cursor);
        if (op == "insert") {
            open.editable->insertText(start, text);
        } else if (op == "delete") {
            open.editable->deleteText(start, end);
        } else {
            open.editable->replaceText(start, end, text);
        }
        QByteArray after = before;
        // The minimum and the absolute length allow for the reversed row: from 8 to 0 means that
        // bytes [0, 8) go.
        after.replace(std::min(start, end), std::abs(end - start), bytes);
        QVERIFY2(open.editor->IsModified(), "the edit reached the editor");
        // Counts bytes against characters, which works because one byte is one character in the
        // cell's encoding.
        QCOMPARE(open.text->characterCount(), int(after.size()));
        if (op != "replace" || cursor < start || cursor >= end) {
            QCOMPARE(open.editor->CursorPosition(), Pos(cursorAfter));
        } else {
            QVERIFY2(open.editor->CursorPosition() >= start &&
                         open.editor->CursorPosition() <= start + bytes.size(),
                     "a cursor in what was replaced stays in what replaced it");
        }
        // One call has to be enough even for a replacement, which takes text out and puts text in:
        // the reader asked for one edit, and the user should not have to undo it twice.
        open.editor->undo();
        QVERIFY2(open.text->characterCount() == int(before.size()) &&
                     open.text->text(0, 40) == CellText(0, 40),
                 "one undo takes the edit back");
        // The edit is put back and committed before the bytes are read, as TitleBytes() sees only
        // the table. This also checks that redo brings back exactly the bytes of the first edit.
        open.editor->redo();
        open.grid.CommitEdit();
        QVERIFY2(open.TitleBytes() == after, "the cell holds the edited bytes");
    }

    // Moves and changes are told to a reader as the events that carry them,
    // with their places and (bounded) texts.
    void tellsOfMovesAndChanges_data() {
        QTest::addColumn<int>("act");
        QTest::addColumn<int>("cursor");  // where the cursor is first
        QTest::newRow("Right") << int(Act::KeyRight) << 5;
        QTest::newRow("Shift+Right") << int(Act::ShiftRight) << 5;
        QTest::newRow("cursor set") << int(Act::SetCursor) << 0;
        QTest::newRow("selection set") << int(Act::SelectRange) << 0;
        QTest::newRow("typing") << int(Act::Type) << 3;
        QTest::newRow("Backspace") << int(Act::Backspace) << 5;
        QTest::newRow("Delete on a selection") << int(Act::DeleteSelection) << 0;
        QTest::newRow("typing over a selection") << int(Act::TypeOverSelection) << 0;
        QTest::newRow("undo") << int(Act::Undo) << 3;
        QTest::newRow("replace through the interface") << int(Act::InterfaceReplace) << 0;
    }
    void tellsOfMovesAndChanges() {
        QFETCH(int, act);
        QFETCH(int, cursor);
        // Qt passes no accessibility events on while accessibility is inactive, so the list would
        // stay empty and each row would fail for a reason that is not the editor's.
        if (!QAccessible::isActive()) {
            QSKIP(
                "no accessibility bridge on this platform: events are not sent (the .atspi "
                "run of this test has one)");
        }
        const Pos size = Pos(CellDelegate::kLongCell) + 100;
        OPEN_EDITOR(open, CellBytes(size));
        LongCellEditor* e = open.editor;
        e->SetCursorPosition(cursor);
        // Gives the undo something to take back. It is done before the editor is watched, so the
        // typing itself is not among the recorded events.
        if (Act(act) == Act::Undo) Type(e, u'ж');
        const QString before = CellText(0, size);
        // The text the recorded events start from: for the undo it already holds the typed letter,
        // otherwise it is the cell as opened.
        const QString was = Act(act) == Act::Undo ? e->CellText() : before;
        watched = e;
        seen.clear();
        switch (Act(act)) {
            case Act::KeyRight:
                QTest::keyClick(e, Qt::Key_Right);
                break;
            case Act::ShiftRight:
                QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
                break;
            case Act::SetCursor:
                e->SetCursorPosition(2000);
                break;
            case Act::SelectRange:
                e->SetSelection(3, 9);
                break;
            case Act::Type:
                Type(e, u'ё');
                break;
            case Act::Backspace:
                QTest::keyClick(e, Qt::Key_Backspace);
                break;
            case Act::DeleteSelection:
                e->SetSelection(2, 9);
                // Drops the events of making the selection, so that what remains tells only of the
                // deletion, including the selection's end.
                seen.clear();
                QTest::keyClick(e, Qt::Key_Delete);
                break;
            case Act::TypeOverSelection:
                e->SetSelection(2, 9);
                seen.clear();
                Type(e, u'ё');
                break;
            case Act::Undo:
                e->undo();
                break;
            case Act::InterfaceReplace:
                open.editable->replaceText(10, 17, "ёж");
                break;
        }
        // Recording stops before the checks, so that nothing they ask of the editor can add to the
        // list.
        watched = nullptr;
        // Every failure message below carries this list: for each event its type in hexadecimal,
        // the place, the selection, and the first 20 characters put in and taken out.
        QString told;
        for (const Seen& s : std::as_const(seen)) {
            told += QStringLiteral(" %1%2@%3[%4,%5]+\"%6\"-\"%7\"")
                        .arg(int(s.type), 0, 16)
                        .arg(s.typed ? "" : "(untyped)")
                        .arg(s.position)
                        .arg(s.start)
                        .arg(s.end)
                        .arg(s.inserted.left(20), s.removed.left(20));
        }
        // Looks from the back, since an action may send several events of a type and only the last
        // has to agree with where the editor ended up. The pointer leads into `seen`, which must
        // not change while it is used.
        const auto last = [](QAccessible::Event type) -> const Seen* {
            for (qsizetype i = seen.size() - 1; i >= 0; --i) {
                if (seen[i].type == type) return &seen[i];
            }
            return nullptr;
        };
        for (const Seen& s : std::as_const(seen)) {
            QVERIFY2(s.typed, qPrintable("every event is of its own class:" + told));
        }
        const Seen* moved = last(QAccessible::TextCaretMoved);
        QVERIFY2(moved && moved->position == int(e->CursorPosition()),
                 qPrintable("the cursor's move is told, where it ended:" + told));
        // After a deletion or typing over, nothing is selected any more, so HasSelection() alone
        // would miss the two actions whose selection went away; a reader must be told of that too.
        if (e->HasSelection() || Act(act) == Act::DeleteSelection ||
            Act(act) == Act::TypeOverSelection) {
            const Seen* selected = last(QAccessible::TextSelectionChanged);
            QVERIFY2(selected, qPrintable("a change of the selection is told:" + told));
            // An event may give the ends in the direction of the selection, so they are put in
            // order before they are compared. With no selection left, both must equal the
            // collapsed range the editor reports.
            QVERIFY2(std::min(selected->start, selected->end) == int(e->SelectionStart()) &&
                         std::max(selected->start, selected->end) == int(e->SelectionEnd()),
                     qPrintable("the selection told is the editor's:" + told));
        }
        const QString now = e->CellText();
        if (now != was) {
            // The events are judged by what they add up to, not by their number or kind, so the
            // editor may tell one edit as an update or as a removal and an insertion.
            QVERIFY2(Replay(was, seen) == now,
                     qPrintable("the changes told make the text it became:" + told));
        } else {
            QVERIFY2(Replay(was, seen) == was, qPrintable("no change is told:" + told));
        }
    }

    // A paste of many megabytes is told with its text bounded.
    void largeChangesAreToldBounded() {
        if (!QAccessible::isActive()) {
            QSKIP(
                "no accessibility bridge on this platform: events are not sent (the .atspi "
                "run of this test has one)");
        }
        OPEN_EDITOR(open, CellBytes(Pos(CellDelegate::kLongCell) + 100));
        const QString pasted = CellText(0, 10 * kMB);
        watched = open.editor;
        open.editable->insertText(7, pasted);
        // Takes out exactly the range just put in, so the length checked below must be back where
        // it began.
        open.editable->deleteText(7, 7 + 10 * kMB);
        watched = nullptr;
        QCOMPARE(open.text->characterCount(), int(CellDelegate::kLongCell) + 100);
        bool inserted = false;
        bool removed = false;
        for (const Seen& s : std::as_const(seen)) {
            // Holds for every event recorded, not just for the two looked for below.
            QVERIFY2(s.inserted.size() <= kAccessibleTextChars &&
                         s.removed.size() <= kAccessibleTextChars,
                     qPrintable(QStringLiteral("an event carries %1 characters")
                                    .arg(std::max(s.inserted.size(), s.removed.size()))));
            if (s.type == QAccessible::TextInserted || s.type == QAccessible::TextUpdated) {
                // The text told may be cut short, but it has to be the beginning of the change, at
                // the place where the change was made. One update event can count for both flags.
                inserted |= s.position == 7 && pasted.startsWith(s.inserted);
            }
            if (s.type == QAccessible::TextRemoved || s.type == QAccessible::TextUpdated) {
                removed |= s.position == 7 && pasted.startsWith(s.removed);
            }
        }
        QVERIFY2(inserted && removed, "the insertion and the removal are told where they were");
    }

  private:
    // Both are set once in initTestCase() and only read afterwards; the false defaults stand for a
    // probe that has not run.
    bool textBeforeInstall_ = false;
    bool textAfterInstall_ = false;
};

// Supplies main() with an application object, which widgets need before they can be made. The moc
// output is included below because a class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(LongCellAccessibleTest)
#include "tst_longcellaccessible.moc"
