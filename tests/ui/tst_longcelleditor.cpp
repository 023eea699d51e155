// The long cell's editor as the user meets it in the grid: keys, mouse,
// clipboard, input methods and menus, and the bytes the cell holds after the
// edit.
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QUndoStack>
#include <QWheelEvent>
#include <QtTest>
#include <string>

#include "UiTestSupport.h"
#include "base/CellCodec.h"
#include "file/FilmFileBytes.h"
#include "grid/CellDelegate.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"
#include "longcell/LongCellEditor.h"

namespace {

using Pos = LongCellEditor::Pos;

// The start of the title cell in most tests, in Windows-1251: "Stalker
// Solaris Mirror Зеркало, " (Зеркало at 23 to 30, the comma at 30).
const std::string kHead = "Stalker Solaris Mirror \xC7\xE5\xF0\xEA\xE0\xEB\xEE, ";

// `n` bytes of five-letter words, so that the text wraps at spaces.
std::string Words(std::size_t n) {
    // Reserves room for the overshoot of the loop, which stops at the first size of n or more and
    // so adds at most four bytes too many.
    std::string s;
    s.reserve(n + 5);
    while (s.size() < n) s += "abcd ";
    // Cuts the last word to the exact length. For n = 7 the loop gives "abcd abcd " and this
    // leaves "abcd ab", so the text ends in a space only when n is a multiple of five.
    s.resize(n);
    return s;
}

// A title past the long cell limit that starts with kHead.
std::string LongTitle() { return kHead + Words(CellDelegate::kLongCell + 1000); }

// One film of the file with the title `title`.
std::string Film(const std::string& title) {
    // Six fields, each ended by CR LF, make one film, so films can be joined by plain
    // concatenation, as rowsRemovedWhileEditing does. The title must hold no line break of its
    // own, or the fields after it would shift.
    return title + "\r\nDrama\r\n1972\r\n166\r\nTarkovsky\r\n5\r\n";
}

// Copies the bytes with their explicit length, so the result stays valid after the table moves or
// drops its own, and a zero byte would not cut it short.
QByteArray Bytes(std::string_view b) { return QByteArray(b.data(), qsizetype(b.size())); }

// A shown grid loaded from film file bytes, the title cell of row 1 current
// and its editor open.
struct OpenLongCell {
    // Takes the bytes by value so that a caller's temporary of many megabytes can be moved on to
    // the loader instead of copied.
    explicit OpenLongCell(std::string fileBytes) {
        grid.FilmModel()->Initialise();
        grid.FilmModel()->Load([&](table::FilmTable& t) {
            // Moving out of the parameter through the reference capture is sound because the
            // lambda is used within this call to Load, while fileBytes is still alive, and one
            // load is all the bytes are needed for.
            table::LoadFilmBytes(std::move(fileBytes), t);
            return true;
        });
        EditFirstTitle(grid);
        // Stays null when the grid opened some other editor or none. The constructor cannot fail a
        // test by itself, so tests check this pointer before they use it.
        editor = grid.findChild<LongCellEditor*>();
        if (editor) editor->setFocus();
    }
    // The title cell's bytes as the table holds them.
    QByteArray Title() const { return Bytes(grid.Table().Cells(1, 1)); }
    // Waits until the editor is gone (closed editors are deleted later).
    bool Closed() {
        // Waiting runs the event loop, which a deferred deletion needs in order to happen;
        // checking the pointer straight after the key press would be too early. After two seconds
        // the answer is false.
        return QTest::qWaitFor([this] { return editor.isNull(); }, 2000);
    }

    // Owns the editor through Qt's parent chain, so a test that stops half way still has its
    // editor destroyed with the grid.
    TStringGrid grid;
    // Turns null by itself when the editor is destroyed, which is the signal Closed waits for. A
    // raw pointer taken from it must not be used once Closed has returned true.
    QPointer<LongCellEditor> editor;
};

// Qt's warnings while it is alive, passed on to the handler before it.
class WarningLog {
  public:
    // One log at a time: the state is static, and a second log would save Handle itself as the
    // handler before it, so that Handle would call itself without end.
    WarningLog() {
        // Set before the handler is installed, so that the first message already finds a list to
        // go to.
        log_ = &messages_;
        previous_ = qInstallMessageHandler(&Handle);
    }
    ~WarningLog() {
        // The old handler is put back before log_ is cleared, and both happen before messages_ is
        // destroyed, so no message is written to a dead list.
        qInstallMessageHandler(previous_);
        log_ = nullptr;
    }
    // Returns the logged warnings that contain the part as a substring, compared with case. An
    // empty list means none came since the log was made.
    QStringList Containing(const QString& part) const { return messages_.filter(part); }

  private:
    // A message of any type is passed on, so the test's own output loses nothing; warnings are
    // kept as well.
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (log_ && type == QtWarningMsg) log_->append(text);
        if (previous_) previous_(type, context, text);
    }
    // Static because Qt takes a plain function as message handler and hands it no object to find
    // the list by.
    static inline QStringList* log_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
    QStringList messages_;
};

// Types `text` key by key, as a keyboard of its script sends it.
void Type(QWidget* w, const QString& text) {
    // Sends one click per UTF-16 unit, so an empty text sends nothing and table rows use "" for no
    // typing.
    for (const QChar c : text) {
        // The key code comes from the capital and the text from the character as it stands: 'a' is
        // sent as Qt::Key_A with the text "a", 'ж' as the code of 'Ж' with the text "ж". No Shift
        // is sent with capitals, so the editor has to go by the event's text to get the case
        // right.
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
    }
}

// A key with its modifiers, as the tables give it.
struct Key {
    // Zero stands for no key at all. undoOfAHugeDeletion uses such an empty Key for the row that
    // types instead of pressing.
    int key = 0;
    int modifiers = 0;
};

}  // namespace

// Lets Key be the type of a test data column. The macro specialises a template of Qt's and has to
// stand at global scope, which is why the unnamed namespace is closed before it and opened again
// after it.
Q_DECLARE_METATYPE(Key)

namespace {

// The tables hold keys and modifiers as plain ints, since those are easy to combine and to store
// in a column; the casts back to Qt's types are kept here.
void Press(QWidget* w, const Key& k) {
    QTest::keyClick(w, Qt::Key(k.key), Qt::KeyboardModifiers(k.modifiers));
}

// The state that most failure messages need: the selection's two ends and the text size they must
// lie within.
QString Describe(const LongCellEditor* e) {
    return QString("cursor %1, anchor %2, size %3")
        .arg(e->CursorPosition())
        .arg(e->Anchor())
        .arg(e->Size());
}

// A point inside the left half of the character at `pos`, where a click puts
// the cursor before it.
QPoint Before(const LongCellEditor* e, Pos pos) {
    // A quarter of the width stays clear of the middle, where the nearer side changes: a character
    // 12 pixels wide is hit 3 pixels in. For one narrower than 4 pixels the division gives 0, and
    // the minimum of 1 still keeps the point off the left edge.
    const QRect r = e->CharacterRect(pos);
    return QPoint(r.left() + std::max(1, r.width() / 4), r.center().y());
}

// `button` is the one whose change caused the event, so moves pass NoButton. `held` is the state
// after the event: a press includes its button and a release no longer does. The editor tells a
// drag from a plain move by `held`.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    // Delivered at once rather than queued, so the caller can check the editor's state on the next
    // line.
    QApplication::sendEvent(w, &e);
}

// The angle is in eighths of a degree, 120 for a notch of an ordinary wheel; a positive one
// scrolls towards the start of the text and a negative one towards its end.
void Wheel(QWidget* w, int angle) {
    const QPoint at = w->rect().center();
    // The pixel delta is left empty, so the angle is what the scrolling has to be worked out from.
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, angle),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

bool InView(const LongCellEditor* e, const QRect& r) {
    // The whole rectangle must fit, so a cursor cut by an edge does not count as in view. An empty
    // one fails outright, since wheelScrolls takes an empty cursor rectangle to mean that it is
    // scrolled out.
    return !r.isEmpty() && e->viewport()->rect().contains(r);
}

// Bytes of all printable Windows-1251 characters in turn, `n` of them.
std::string AllCharacters(std::size_t n) {
    std::string s(n, ' ');
    // The cycle runs from 0x20 to 0xFF without 0x98, which makes 223 different bytes. Text that
    // comes back shifted by anything but a multiple of 223 therefore differs from the original.
    unsigned char c = 0x20;
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = char(c);
        // The wrap is tested before the step because c is a single byte, and 0xFF plus one would
        // go to 0 and on through the control characters.
        c = c == 0xFF ? 0x20 : c + 1;
        if (c == 0x98) ++c;  // the one byte with no character
    }
    return s;
}

// `n` (at least 10) bytes of "Длинная ячейка " over and over, placed so that
// they end in "Длинная яч", a word running up to the end.
std::string LongPhrase(std::size_t n) {
    std::string phrase;
    EncodeCell("Длинная ячейка ", phrase);
    // The phrase takes 15 bytes in Windows-1251, one for each letter and space, and the tail
    // "Длинная яч" is its first 10.
    const std::size_t m = phrase.size();
    // Makes position n - 10 fall on the start of the phrase. For n = 30, 20 % 15 is 5 and the
    // shift 10, so byte 20 is phrase[30 % 15], the first letter, and byte 29 is phrase[39 % 15],
    // the tenth. With n below 10 the unsigned subtraction would wrap round.
    const std::size_t shift = m - (n - 10) % m;
    std::string s(n, ' ');
    // The remainder also takes care of a shift equal to m, which comes out when n - 10 is a
    // multiple of the phrase length.
    for (std::size_t i = 0; i < n; ++i) s[i] = phrase[(i + shift) % m];
    return s;
}

// Why the lines in view are not the text in order, each of it once, with the
// cursor drawn on one of them when `withCursor`; empty when they are.
QString ShownLinesFault(const LongCellEditor* e, bool withCursor = true) {
    // Checks the lines from top to bottom and returns the first fault as a message ready for
    // QVERIFY2. A snapshot is taken once, so that all the checks speak of the same state of the
    // view.
    const QList<LongCellEditor::ShownLine> lines = e->ShownLines();
    if (lines.isEmpty()) return "no line is shown";
    // The first line shown need not be the start of the text, so the order is checked from
    // wherever the view begins.
    Pos at = lines.front().start;
    bool cursorOnALine = false;
    for (int i = 0; i < lines.size(); ++i) {
        const LongCellEditor::ShownLine& line = lines[i];
        const Pos end = line.start + line.text.size();
        // Each line must start where the one before ended. A start before that point means text
        // shown twice, one after it means text left out.
        if (line.start != at) {
            return QString("line %1 «%2» starts at %3, the line before ends at %4")
                .arg(i)
                .arg(line.text.right(40))
                .arg(line.start)
                .arg(at);
        }
        // Matching positions are not enough: a stale layout can have the right range and still
        // show the characters from before an edit, so the text is compared too.
        if (line.text != e->TextRange(line.start, end)) {
            return QString("line %1 shows «%2», the text there is «%3»")
                .arg(i)
                .arg(line.text.right(40))
                .arg(e->TextRange(line.start, end).right(40));
        }
        // Screen readers are told of the lines LineAt gives.
        if (e->LineAt(line.start) != std::pair(line.start, end)) {
            return QString("line %1 is shown from %2 to %3, LineAt gives %4 to %5")
                .arg(i)
                .arg(line.start)
                .arg(end)
                .arg(e->LineAt(line.start).first)
                .arg(e->LineAt(line.start).second);
        }
        // The end counts as on the line, because the cursor after the last character of the text
        // is at the end of the last line and at the start of none. At a wrap the position belongs
        // to both neighbours, and either will do.
        if (line.start <= e->CursorPosition() && e->CursorPosition() <= end) cursorOnALine = true;
        at = end;
    }
    // Callers that have scrolled away from the cursor pass false, since then its being out of view
    // is no fault.
    if (!withCursor) return {};
    if (!cursorOnALine) {
        return QString("the cursor at %1 (of %2) is on no line shown, which run from %3 to %4")
            .arg(e->CursorPosition())
            .arg(e->Size())
            .arg(lines.front().start)
            .arg(at);
    }
    // That the position lies on a listed line does not say where the cursor is painted, so its
    // rectangle is checked against the viewport as well.
    if (!InView(e, e->CursorRect())) return "the cursor is not drawn in view";
    return {};
}
}  // namespace

// A slot whose name ends in _data fills the table for the slot of the same name, and QtTest runs
// that one once for each row. Each test builds its own OpenLongCell, so text, history and
// scrolling do not carry over from row to row. Most tests end by closing the editor and comparing
// the table's bytes, because the text shown in the editor does not prove what was stored.
class LongCellEditorTest : public QObject {
    Q_OBJECT

  private slots:
    // QtTest calls this before every row. The clipboard outlives a test, and copyAndCut and
    // contextMenu have rows that count on its being empty at the start.
    void init() {
        QToolTip::hideText();
        QGuiApplication::clipboard()->clear();
    }

    // Typing and deleting at a place, then Enter: the cell holds exactly
    // these bytes, and the model tells of the edit once.
    void editsGiveExactBytes_data() {
        // A row types first and then presses the key; an empty text or a key of 0 leaves that half
        // out. `head` is what must stand in place of kHead, so the filler after it is checked to
        // be untouched without being spelled out.
        QTest::addColumn<int>("at");  // -1: the end of the text
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("head");  // what kHead becomes
        QTest::addColumn<QByteArray>("tail");  // added at the end
        const QByteArray head = Bytes(kHead);
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Latin at the start")
            << 0 << "The " << 0 << 0 << "The " + head << QByteArray();
        // The three letters go in after "Sta" as one byte each, and head.mid(7) goes on from the
        // space after "Stalker".
        QTest::newRow("Cyrillic inside a word")
            << 3 << "Жук" << 0 << 0 << "Sta\xC6\xF3\xEAlker" + head.mid(7) << QByteArray();
        // In Windows-1251 ё (0xB8) and № (0xB9) lie outside the run of letters from 0xC0 to 0xFF,
        // so a conversion by a plain offset would lose them.
        QTest::newRow("й, ё and № kept")
            << 8 << "йё№" << 0 << 0 << "Stalker \xE9\xB8\xB9Solaris" + head.mid(15) << QByteArray();
        QTest::newRow("Cyrillic at the end")
            << -1 << "Конец" << 0 << 0 << head << QByteArray("\xCA\xEE\xED\xE5\xF6");
        QTest::newRow("Backspace") << 8 << "" << int(Qt::Key_Backspace) << 0
                                   << "StalkerSolaris" + head.mid(15) << QByteArray();
        // Nothing lies before the cursor, so the expected bytes equal the old ones and the test
        // asks for an empty history.
        QTest::newRow("Backspace at the start")
            << 0 << "" << int(Qt::Key_Backspace) << 0 << head << QByteArray();
        QTest::newRow("Delete") << 7 << "" << int(Qt::Key_Delete) << 0
                                << "StalkerSolaris" + head.mid(15) << QByteArray();
        QTest::newRow("Delete a Cyrillic letter")
            << 23 << "" << int(Qt::Key_Delete) << 0 << head.left(23) + head.mid(24) << QByteArray();
        // The cursor stands at 15, before the space. The word from 8 to 15 goes and the space
        // after it stays, which leaves two spaces in a row.
        QTest::newRow("Ctrl+Backspace after a word") << 15 << "" << int(Qt::Key_Backspace) << ctrl
                                                     << "Stalker " + head.mid(15) << QByteArray();
        // Takes just the part of the word before the cursor: "Sol" goes and "aris" stays.
        QTest::newRow("Ctrl+Backspace inside a word") << 11 << "" << int(Qt::Key_Backspace) << ctrl
                                                      << "Stalker " + head.mid(11) << QByteArray();
        // From 16 the space at 15 goes together with the word before it, so the deletion again
        // reaches back to 8.
        QTest::newRow("Ctrl+Backspace after a space") << 16 << "" << int(Qt::Key_Backspace) << ctrl
                                                      << "Stalker " + head.mid(16) << QByteArray();
        // The comma at 30 is after the cursor and stays; the deletion covers 23 to 30.
        QTest::newRow("Ctrl+Backspace after a Cyrillic word")
            << 30 << "" << int(Qt::Key_Backspace) << ctrl << head.left(23) + head.mid(30)
            << QByteArray();
        // Deletes forward to the start of the next word, at 16, so the space after "Solaris" goes
        // with the rest of the word.
        QTest::newRow("Ctrl+Delete inside a word") << 11 << "" << int(Qt::Key_Delete) << ctrl
                                                   << "Stalker Sol" + head.mid(16) << QByteArray();
        QTest::newRow("Ctrl+Delete at a word's start")
            << 8 << "" << int(Qt::Key_Delete) << ctrl << "Stalker " + head.mid(16) << QByteArray();
        // The word, the comma and the space after it all go, 23 to 32, which is the rest of kHead.
        // The comma is no stopping place of its own, in line with Ctrl+Right going from 24 to 32.
        QTest::newRow("Ctrl+Delete over a comma")
            << 23 << "" << int(Qt::Key_Delete) << ctrl << head.left(23) << QByteArray();
    }
    void editsGiveExactBytes() {
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        QVERIFY2(open.editor, "a long title opens in the long cell editor");
        // A row cannot name the end of the text as a number because the length depends on
        // kLongCell, so -1 is turned into the size here.
        open.editor->SetCursorPosition(at < 0 ? open.editor->Size() : at);
        Type(open.editor, typed);
        if (key) Press(open.editor, {key, modifiers});
        QTest::keyClick(open.editor, Qt::Key_Return);
        QVERIFY2(open.Closed(), "Enter closes the editor");
        // Puts the expected cell together from the new head, the old text from byte 32 on and the
        // tail.
        const QByteArray expected = head + Bytes(before).mid(qsizetype(kHead.size())) + tail;
        QVERIFY2(open.Title() == expected,
                 qPrintable("the cell starts with \"" + QString::fromLatin1(open.Title().left(40)) +
                            "\" and holds " + QString::number(open.Title().size()) + " bytes"));
        // Derived from the bytes rather than given in the table, so a row whose edit has no effect
        // is held to leaving no step in the history.
        const bool changed = expected != Bytes(before);
        QUndoStack* history = open.grid.History();
        QVERIFY2(history->count() == (changed ? 1 : 0), "the model records a change once");
        if (changed) {
            // The step goes from the text before to the text after.
            history->undo();
            QCOMPARE(open.Title(), Bytes(before));
            history->redo();
            QCOMPARE(open.Title(), expected);
        }
    }

    // Ctrl+A and a typed letter leave the cell that letter alone.
    void typingOverAllOfIt() {
        // The new title is far shorter than a long cell, yet the editor that was opened for the
        // long text has to commit it all the same.
        OpenLongCell open(Film(LongTitle()));
        QVERIFY(open.editor);
        QTest::keyClick(open.editor, Qt::Key_A, Qt::ControlModifier);
        Type(open.editor, "Ж");
        QTest::keyClick(open.editor, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title(), QByteArray("\xC6"));
    }

    // Enter and Tab keep the edit, Escape drops it; each closes the editor.
    void endingTheEdit_data() {
        // `kept` says whether the typed text must be in the cell afterwards. In each row the
        // editor has to be gone within the time Closed allows.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("Enter of the keypad")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << true;
        // Qt reports Tab with Shift as a key of its own, Key_Backtab, with the modifier still set.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false;
    }
    void endingTheEdit() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, kept);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        QVERIFY(open.editor);
        // No cursor is set first, so this also relies on a freshly opened editor having its cursor
        // at 0: the expected cell is "Ok " followed by the old text.
        Type(open.editor, "Ok ");
        // Made after opening and typing, so it holds the warnings of the closing alone, and it
        // must live until Closed returns, since a second commit may come with the deferred events.
        WarningLog warnings;
        Press(open.editor, {key, modifiers});
        QVERIFY2(open.Closed(), "the key closes the editor");
        // The edit is handed to the view once, while the editor is its own.
        const QStringList twice = warnings.Containing("does not belong to this view");
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join("; ")));
        QCOMPARE(open.Title(), kept ? "Ok " + Bytes(before) : Bytes(before));
    }

    // Moves along the text that do not depend on where lines wrap.
    void characterAndWordMoves_data() {
        // The start is given as anchor and cursor, equal when nothing is selected. The positions
        // follow kHead: "Stalker" starts at 0, "Solaris" at 8, "Mirror" at 16, the Cyrillic word
        // at 23, and the filler at 32.
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("wantedAnchor");  // -1: the end of the text
        QTest::addColumn<int>("wantedCursor");
        const int shift = Qt::ShiftModifier;
        const int ctrl = Qt::ControlModifier;
        const int left = Qt::Key_Left;
        const int right = Qt::Key_Right;
        QTest::newRow("Right") << 3 << 3 << right << 0 << 4 << 4;
        QTest::newRow("Left") << 3 << 3 << left << 0 << 2 << 2;
        QTest::newRow("Left at the start") << 0 << 0 << left << 0 << 0 << 0;
        QTest::newRow("Right at the end") << -1 << -1 << right << 0 << -1 << -1;
        QTest::newRow("Shift+Right") << 3 << 3 << right << shift << 3 << 4;
        QTest::newRow("Shift+Left") << 3 << 3 << left << shift << 3 << 2;
        QTest::newRow("Shift+Right grows a selection") << 3 << 6 << right << shift << 3 << 7;
        QTest::newRow("Shift+Left shrinks a selection") << 3 << 6 << left << shift << 3 << 5;
        // Without Shift the selection closes at the edge the arrow points to and the cursor goes
        // no further: 10, not 11. The next row shows that it is the edge that counts, not the
        // cursor's end of the selection.
        QTest::newRow("Right closes a selection at its end") << 3 << 10 << right << 0 << 10 << 10;
        QTest::newRow("Right closes a backward selection at its end")
            << 10 << 3 << right << 0 << 10 << 10;
        QTest::newRow("Left closes a selection at its start") << 3 << 10 << left << 0 << 3 << 3;
        QTest::newRow("Left closes a backward selection at its start")
            << 10 << 3 << left << 0 << 3 << 3;
        // The move goes past the space to the start of the next word, so from 3 it lands on 8 and
        // not on 7.
        QTest::newRow("Ctrl+Right inside a word") << 3 << 3 << right << ctrl << 8 << 8;
        QTest::newRow("Ctrl+Right at a word's start") << 8 << 8 << right << ctrl << 16 << 16;
        QTest::newRow("Ctrl+Right over a Cyrillic word and a comma")
            << 24 << 24 << right << ctrl << 32 << 32;
        QTest::newRow("Ctrl+Left inside a word") << 11 << 11 << left << ctrl << 8 << 8;
        QTest::newRow("Ctrl+Left at a word's start") << 8 << 8 << left << ctrl << 0 << 0;
        // Going back from 32 passes the space and the comma and stops at the start of the word,
        // the mirror of the row from 24 to 32.
        QTest::newRow("Ctrl+Left after a comma") << 32 << 32 << left << ctrl << 23 << 23;
        QTest::newRow("Ctrl+Shift+Right") << 3 << 3 << right << (ctrl | shift) << 3 << 8;
        QTest::newRow("Ctrl+Shift+Left") << 11 << 11 << left << (ctrl | shift) << 11 << 8;
        QTest::newRow("Ctrl+End") << 3 << 3 << int(Qt::Key_End) << ctrl << -1 << -1;
        QTest::newRow("Ctrl+Home") << 100 << 100 << int(Qt::Key_Home) << ctrl << 0 << 0;
        QTest::newRow("Ctrl+Shift+End") << 3 << 3 << int(Qt::Key_End) << (ctrl | shift) << 3 << -1;
        QTest::newRow("Ctrl+Shift+Home")
            << 100 << 100 << int(Qt::Key_Home) << (ctrl | shift) << 100 << 0;
        QTest::newRow("Ctrl+A") << 5 << 5 << int(Qt::Key_A) << ctrl << 0 << -1;
    }
    void characterAndWordMoves() {
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, wantedAnchor);
        QFETCH(int, wantedCursor);
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // Turns the table's -1 into the size of the text, for the start positions as well as the
        // wanted ones.
        const auto at = [e](int p) { return p < 0 ? e->Size() : Pos(p); };
        e->SetSelection(at(anchor), at(cursor));
        // Created after the start selection is set, so it counts just the signals that the key
        // itself causes.
        QSignalSpy moved(e, &LongCellEditor::cursorPositionChanged);
        Press(e, {key, modifiers});
        QVERIFY2(e->Anchor() == at(wantedAnchor) && e->CursorPosition() == at(wantedCursor),
                 qPrintable(Describe(e)));
        // Start and end must come out in text order even where the cursor is before the anchor, as
        // after Shift+Left from 3, which gives 2 and 3.
        QVERIFY2(e->SelectionStart() == std::min(at(wantedAnchor), at(wantedCursor)) &&
                     e->SelectionEnd() == std::max(at(wantedAnchor), at(wantedCursor)),
                 "the selection runs between anchor and cursor");
        // Asks for at least one signal when either end of the selection moved. Rows that stay put,
        // such as Left at the start, say nothing about signals.
        if (at(anchor) != at(wantedAnchor) || at(cursor) != at(wantedCursor)) {
            QVERIFY2(!moved.isEmpty(), "a move is told");
        }
        QVERIFY2(!e->IsModified(), "moves change no text");
        QVERIFY2(InView(e, e->CursorRect()), "the cursor is in view after the move");
    }

    // Moves by shown lines and pages, which wrap at the editor's width.
    void lineMoves_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<bool>("selects");
        // Each sequence is tried plain and with Shift. The cursor must land in the same place both
        // times, and just the anchor tells them apart.
        for (const bool shift : {false, true}) {
            const QString with = shift ? "Shift+" : "";
            const auto keys = [&](const char* k) {
                QStringList list;
                // The prefix goes before every key of the list, so "End, Home" becomes "Shift+End,
                // Shift+Home". A QKeySequence holds at most four keys, which "Down, Down, Up, Up"
                // uses up.
                for (const QString& one : QString(k).split(',')) list << (with + one.trimmed());
                return QKeySequence::fromString(list.join(", "));
            };
            QTest::addRow("%sHome", qPrintable(with)) << keys("Home") << "line start" << shift;
            QTest::addRow("%sEnd", qPrintable(with)) << keys("End") << "line end" << shift;
            QTest::addRow("%sUp", qPrintable(with)) << keys("Up") << "line above" << shift;
            QTest::addRow("%sDown", qPrintable(with)) << keys("Down") << "line below" << shift;
            QTest::addRow("%sDown, Down, Up, Up", qPrintable(with))
                << keys("Down, Down, Up, Up") << "back" << shift;
            QTest::addRow("%sEnd, Home", qPrintable(with))
                << keys("End, Home") << "line start" << shift;
            QTest::addRow("%sPgDown", qPrintable(with)) << keys("PgDown") << "page below" << shift;
            QTest::addRow("%sPgDown, PgUp", qPrintable(with))
                << keys("PgDown, PgUp") << "back" << shift;
            QTest::addRow("%sPgUp near the top", qPrintable(with))
                << keys("PgUp") << "text start" << shift;
        }
    }
    void lineMoves() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, wanted);
        QFETCH(bool, selects);
        // Long enough that a page down from the third line neither meets the end of the text nor
        // gets shortened by it.
        OpenLongCell open(Film(kHead + Words(200000)));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // From the middle of the third shown line.
        const std::pair<Pos, Pos> first = e->LineAt(0);
        // A line's range is half open: its end is the start of the next one, so passing the end to
        // LineAt steps down a line.
        const std::pair<Pos, Pos> above = e->LineAt(first.second);
        const std::pair<Pos, Pos> line = e->LineAt(above.second);
        const std::pair<Pos, Pos> below = e->LineAt(line.second);
        QVERIFY2(line.first == above.second && line.second > line.first + 10,
                 "the text wraps into lines of some length");
        // The middle is away from both ends, so Home and End have a real way to go and a column
        // that drifts shows up.
        const Pos start = (line.first + line.second) / 2;
        e->SetCursorPosition(start);
        // Kept for comparison: the same top means the same shown line, as long as the key did not
        // scroll the text.
        const QRect startRect = e->CursorRect();
        QVERIFY2(InView(e, startRect), "the start is in view");
        QTest::keySequence(e, keys);
        const Pos c = e->CursorPosition();
        const QRect r = e->CursorRect();
        const QString where =
            Describe(e) + QString(", line %1 to %2").arg(line.first).arg(line.second);
        QVERIFY2(InView(e, r), qPrintable("the cursor is in view; " + where));
        // Up and Down aim at a horizontal place, and the nearest gap between characters on another
        // line may be off by part of a letter. One widest character is the allowance.
        const int slack = e->fontMetrics().maxWidth();
        if (wanted == "line start") {
            QVERIFY2(c == line.first && r.top() == startRect.top(), qPrintable(where));
        } else if (wanted == "line end") {
            // The line ends after the space it wraps at; the cursor stays on
            // the line, before that space.
            QVERIFY2(e->TextRange(line.second - 1, line.second) == " ",
                     "the line wraps at a space");
            // One less than the end, because the position at the end is also the start of the next
            // line and the cursor would be drawn there.
            QVERIFY2(c == line.second - 1 && r.top() == startRect.top(), qPrintable(where));
        } else if (wanted == "line above" || wanted == "line below") {
            // The upper bound is exclusive for the same reason: the end of the wanted line already
            // belongs to the line after it.
            const std::pair<Pos, Pos> to = wanted == "line above" ? above : below;
            QVERIFY2(c >= to.first && c < to.second, qPrintable(where));
            QVERIFY2(std::abs(r.left() - startRect.left()) <= slack,
                     qPrintable(QString("the column is kept: x %1, was %2")
                                    .arg(r.left())
                                    .arg(startRect.left())));
            QVERIFY2(wanted == "line above" ? r.top() < startRect.top() : r.top() > startRect.top(),
                     "the cursor moves a line");
        } else if (wanted == "back") {
            // The way back must be exact and not within the allowance, which asks the editor to
            // remember the column it aims at instead of taking it anew from each line.
            QVERIFY2(c == start && r == startRect, qPrintable(where));
        } else if (wanted == "page below") {
            // Must land at least two lines down, since one line is what Down does. The exact page
            // depends on the height of the view and is left open.
            QVERIFY2(e->LineAt(c).first >= below.second,
                     qPrintable("more than a line down; " + where));
            QVERIFY2(std::abs(r.left() - startRect.left()) <= slack, "the column is kept");
        } else if (wanted == "text start") {
            QVERIFY2(c == 0, qPrintable(where));
        }
        // With Shift the anchor stays at the start of the move; without it the anchor follows the
        // cursor.
        QVERIFY2(e->Anchor() == (selects ? start : c), qPrintable("the anchor; " + where));
        QVERIFY2(e->HasSelection() == (selects && c != start),
                 "with Shift the move selects, without it nothing is selected");
    }

    // Up and Down aim at one column: across a shorter line they end it,
    // before the space it wraps at, and come back to the column after it.
    void upAndDownKeepTheColumn_data() {
        // Lines count from 0 and alternate between 31 and 51 characters, so 1 and 3 are the long
        // ones and 2 is the short one between them.
        QTest::addColumn<int>("fromLine");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("toLine");
        QTest::addColumn<int>("column");  // -1: before the line's wrap space
        QTest::newRow("Down onto a shorter line") << 1 << QKeySequence("Down") << 2 << -1;
        QTest::newRow("Down across a shorter line") << 1 << QKeySequence("Down, Down") << 3 << 45;
        QTest::newRow("Up onto a shorter line") << 3 << QKeySequence("Up") << 2 << -1;
        QTest::newRow("Up across a shorter line") << 3 << QKeySequence("Up, Up") << 1 << 45;
        QTest::newRow("Shift+Down across a shorter line")
            << 1 << QKeySequence("Shift+Down, Shift+Down") << 3 << 45;
        QTest::newRow("Down, Down, Up, Up") << 1 << QKeySequence("Down, Down, Up, Up") << 1 << 45;
    }
    void upAndDownKeepTheColumn() {
        QFETCH(int, fromLine);
        QFETCH(QKeySequence, keys);
        QFETCH(int, toLine);
        QFETCH(int, column);
        // Words of 30 and 50 letters in a view 65 letters wide: the shown
        // lines hold one word each, 31 and 51 characters long in turn.
        std::string text;
        while (text.size() < 8000) text += std::string(30, 'n') + ' ' + std::string(50, 'n') + ' ';
        // One word of each kind with the space between takes 81 letters, more than the view holds,
        // so no two words share a line.
        OpenLongCell open(Film(text));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // Measured with the editor's own font, so the wrapping comes out the same whatever font
        // the platform has.
        const int width = e->fontMetrics().horizontalAdvance(QString(65, u'n'));
        // The difference between editor and viewport is what the frame and the scroll bar take, so
        // adding it gives a viewport of the wanted width plus 8 pixels to spare.
        e->resize(width + e->width() - e->viewport()->width() + 8, e->height());
        std::vector<std::pair<Pos, Pos>> lines{e->LineAt(0)};
        for (int i = 0; i < 4; ++i) lines.push_back(e->LineAt(lines.back().second));
        // Makes sure of the layout that the rest is worked out from, so that a failure of wrapping
        // is not taken for one of the cursor keys.
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(lines[i].second - lines[i].first == (i % 2 ? 51 : 31),
                     qPrintable(QString("line %1 runs from %2 to %3")
                                    .arg(i)
                                    .arg(lines[i].first)
                                    .arg(lines[i].second)));
        }
        const Pos start = lines[fromLine].first + 45;
        e->SetCursorPosition(start);
        QTest::keySequence(e, keys);
        const std::pair<Pos, Pos> to = lines[toLine];
        const Pos wanted = column < 0 ? to.second - 1 : to.first + column;
        QVERIFY2(e->CursorPosition() == wanted,
                 qPrintable(Describe(e) + QString(", wanted %1").arg(wanted)));
        // Checks the line it is drawn on as well as the position, since a cursor near a wrap could
        // have the right number and still appear on the neighbouring line.
        QCOMPARE(e->CursorRect().top(), e->CharacterRect(to.first).top());
        const bool selects = keys.toString().contains("Shift");
        QCOMPARE(e->Anchor(), selects ? start : wanted);
    }

    // The end of a cell of megabytes: the cursor is shown there, and only
    // what is in view has been laid out.
    void endOfAHugeCell_data() {
        QTest::addColumn<bool>("spaces");
        QTest::newRow("words") << true;
        QTest::newRow("one word") << false;
    }
    void endOfAHugeCell() {
        QFETCH(bool, spaces);
        // 20,971,520 bytes, which is a multiple of five, so the text of words ends in a whole
        // "abcd " with its space.
        const std::size_t size = 20 * 1024 * 1024;
        // The single word has no space to wrap at, so finding where a line or a layout piece ends
        // must not depend on coming across one.
        OpenLongCell open(Film(spaces ? Words(size) : std::string(size, 'a')));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QCOMPARE(e->Size(), Pos(size));
        // The limit is a small fixed number, independent of the size: laying out everything from
        // the start to the cursor would go far past it.
        QVERIFY2(e->LaidOutParagraphs() < 16, "opening lays out what is in view");
        QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(e->CursorPosition(), Pos(size));
        QVERIFY2(InView(e, e->CursorRect()), "the cursor is shown at the end");
        QVERIFY2(e->LaidOutParagraphs() < 16,
                 qPrintable(QString("%1 paragraphs laid out").arg(e->LaidOutParagraphs())));
        // Paints at once instead of queuing an update, so that anything painting adds to the
        // layout is in the count that follows.
        e->viewport()->repaint();
        QVERIFY2(e->LaidOutParagraphs() < 16, "painting lays out what is in view");
        // Line and page moves have to find the lines above, which from the end of the text means
        // laying out backwards without starting at 0.
        QTest::keyClick(e, Qt::Key_Up);
        QTest::keyClick(e, Qt::Key_PageUp);
        QVERIFY2(e->CursorPosition() < Pos(size) && InView(e, e->CursorRect()),
                 "moves near the end stay in view");
        QTest::keyClick(e, Qt::Key_Home, Qt::ControlModifier);
        QVERIFY2(e->CursorPosition() == 0 && InView(e, e->CursorRect()), "and back at the start");
        e->viewport()->repaint();
        QVERIFY2(e->LaidOutParagraphs() < 16,
                 qPrintable(QString("%1 paragraphs laid out").arg(e->LaidOutParagraphs())));
        // Typing at the end reaches the cell.
        QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
        Type(e, "Z");
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title().size(), qsizetype(size + 1));
        // The byte before the typed letter shows that it went in at the very end: the space of the
        // last "abcd " in one row, an 'a' in the other.
        QCOMPARE(open.Title().right(2), QByteArray(spaces ? " Z" : "aZ"));
    }

    // Edits where one of the shown paragraphs ends (they are about
    // kSegmentChars long): the lines in view are the text in order, each of
    // it once, and stay so when scrolled away and back.
    void linesAtAParagraphEnd_data() {
        // A row runs in a fixed order: place the cursor or the selection, type, paste, press the
        // keys. Most sizes are multiples of the paragraph length or a few characters off, so that
        // the edit meets the place where one paragraph ends and the next begins.
        QTest::addColumn<int>("size");  // of the cell, which ends in "Длинная яч"
        QTest::addColumn<int>("from");  // the cursor; -1: Ctrl+End
        QTest::addColumn<int>("to");    // the cursor after a selection from `from`; -1: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");  // with Ctrl+V after typing; empty: none
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QByteArray>("expected");
        // The sizes are built from the editor's constant, so the rows keep hitting paragraph ends
        // if it changes. It is made an int to match the columns.
        constexpr int seg = int(LongCellEditor::kSegmentChars);
        const auto cell = [](int size) { return Bytes(LongPhrase(std::size_t(size))); };
        // More than three paragraphs long and not a whole number of them, so the pasted text ends
        // inside a paragraph and not at its edge.
        const QString words = QString::fromLatin1(Words(3 * seg + 123));
        // An empty sequence presses nothing, for rows that end with typing or pasting.
        const QKeySequence none;
        QTest::newRow("typed at the end of two paragraphs")
            << 2 * seg << -1 << -1 << " KONEC" << QString() << none << cell(2 * seg) + " KONEC";
        QTest::newRow("typed at the end of 10,000,000 characters")
            << 10'000'000 << -1 << -1 << " KONEC" << QString() << none
            << cell(10'000'000) + " KONEC";
        // Starts three characters before the paragraph's end and types six, so the text grows from
        // 2 * seg - 3 to 2 * seg + 3 and crosses the boundary in the middle of the word.
        QTest::newRow("typed on over a paragraph's end")
            << 2 * seg - 3 << -1 << -1 << " KONEC" << QString() << none
            << cell(2 * seg - 3) + " KONEC";
        QTest::newRow("typed at a paragraph's end inside the text")
            << 3 * seg << 2 * seg << -1 << " KONEC" << QString() << none
            << cell(3 * seg).insert(2 * seg, " KONEC");
        QTest::newRow("pasted at the end") << 2 * seg << -1 << -1 << QString() << words << none
                                           << cell(2 * seg) + words.toLatin1();
        QTest::newRow("pasted at the end, undone")
            << 2 * seg << -1 << -1 << QString() << words << QKeySequence("Ctrl+Z") << cell(2 * seg);
        QTest::newRow("typed at the end, undone") << 2 * seg << -1 << -1 << " KONEC" << QString()
                                                  << QKeySequence("Ctrl+Z") << cell(2 * seg);
        QTest::newRow("typed at the end, undone, redone")
            << 2 * seg << -1 << -1 << " KONEC" << QString() << QKeySequence("Ctrl+Z, Ctrl+Shift+Z")
            << cell(2 * seg) + " KONEC";
        // Comes to the boundary from the other side: three characters past it go one by one, and
        // the last paragraph has nothing left in it.
        QTest::newRow("Backspace back to a paragraph's end")
            << 2 * seg + 3 << -1 << -1 << QString() << QString()
            << QKeySequence("Backspace, Backspace, Backspace") << cell(2 * seg + 3).left(2 * seg);
        // Removes a whole paragraph and the 123 characters after it in one step, so the text ends
        // exactly where the second paragraph did.
        QTest::newRow("paragraphs deleted back to a paragraph's end")
            << 3 * seg + 123 << 2 * seg << 3 * seg + 123 << QString() << QString()
            << QKeySequence("Delete") << cell(3 * seg + 123).left(2 * seg);
        QTest::newRow("deleted back to a paragraph's end, undone")
            << 3 * seg + 123 << 2 * seg << 3 * seg + 123 << QString() << QString()
            << QKeySequence("Delete, Ctrl+Z") << cell(3 * seg + 123);
        // The 20 characters lie ten on each side of the boundary, so both paragraphs lose some and
        // their neighbours must still join up.
        QTest::newRow("deleted across a paragraph's end")
            << 3 * seg << 2 * seg - 10 << 2 * seg + 10 << QString() << QString()
            << QKeySequence("Delete") << cell(3 * seg).remove(2 * seg - 10, 20);
        QTest::newRow("deleted across a paragraph's end, undone, redone")
            << 3 * seg << 2 * seg - 10 << 2 * seg + 10 << QString() << QString()
            << QKeySequence("Delete, Ctrl+Z, Ctrl+Y") << cell(3 * seg).remove(2 * seg - 10, 20);
        // The typed letter takes the place of the 20 characters, a removal and an insertion at the
        // same boundary that leave the text 19 shorter.
        QTest::newRow("typed over a selection across a paragraph's end")
            << 3 * seg << 2 * seg - 10 << 2 * seg + 10 << "X" << QString() << none
            << cell(3 * seg).replace(2 * seg - 10, 20, "X");
    }
    void linesAtAParagraphEnd() {
        QFETCH(int, size);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QKeySequence, keys);
        QFETCH(QByteArray, expected);
        OpenLongCell open(Film(LongPhrase(std::size_t(size))));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QCOMPARE(e->Size(), Pos(size));
        if (from < 0) {
            QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
        } else {
            // As a person would: the cursor there first, then the selection.
            e->SetCursorPosition(from);
            if (to >= 0) e->SetSelection(from, to);
        }
        Type(e, typed);
        // The clipboard is filled here and not earlier, because init has emptied it and rows
        // without a paste should leave it so.
        if (!pasted.isEmpty()) {
            QGuiApplication::clipboard()->setText(pasted);
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        }
        QTest::keySequence(e, keys);
        // The text is checked before the lines in view, which separates a wrong edit from a right
        // edit that is shown wrongly.
        QVERIFY2(e->CellBytes() == expected.toStdString(), "the text is as edited");
        // The first look is at the view just as the edit left it. Scrolling first could lay the
        // lines out afresh and hide a stale one.
        QString fault = ShownLinesFault(e);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // Far enough up that other paragraphs are in view, then back.
        Wheel(e->viewport(), 120 * 40);
        // The cursor need not be on a shown line here, as the text has been scrolled away from it.
        fault = ShownLinesFault(e, false);
        QVERIFY2(fault.isEmpty(), qPrintable("scrolled up: " + fault));
        Wheel(e->viewport(), -120 * 40);
        // Scrolled back by the same amount, the view must have the cursor in it again, so it is
        // asked for this time.
        fault = ShownLinesFault(e);
        QVERIFY2(fault.isEmpty(), qPrintable("scrolled back: " + fault));
        // Where the edit was, which a long paste scrolls out of view, a few
        // lines down.
        e->ScrollToPosition((from < 0 ? size : from) - 200);
        fault = ShownLinesFault(e, false);
        QVERIFY2(fault.isEmpty(), qPrintable("where the edit was: " + fault));
        // Ctrl+End makes the editor find the last line from the changed text, the place where a
        // wrong length after the edit would do the most harm.
        QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
        fault = ShownLinesFault(e);
        QVERIFY2(fault.isEmpty(), qPrintable("at the end: " + fault));
    }

    // A typed word goes with one undo; both redo keys bring it back.
    void typedWordUndoesAtOnce_data() {
        QTest::addColumn<QKeySequence>("redo");
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence("Ctrl+Shift+Z");
        QTest::newRow("Ctrl+Y") << QKeySequence("Ctrl+Y");
    }
    void typedWordUndoesAtOnce() {
        QFETCH(QKeySequence, redo);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // An edit of the grid's before, which the editor's keys leave alone.
        QVERIFY(open.grid.model()->setData(open.grid.model()->index(0, 1), "Comedy"));
        // The step made here is the bait: if the editor passed an unused Ctrl+Z on to the grid,
        // the genre would change back. The model's row 0, column 1 is Cells(2, 1), because the
        // grid counts its fixed column and row too.
        QCOMPARE(open.grid.History()->count(), 1);
        e->SetCursorPosition(8);
        Type(e, "Nostalghia ");
        const std::string typed = e->CellBytes();
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e->CellBytes() == before, "one undo takes the whole typed word");
        // The editor has no steps left now, so the second key must be swallowed: neither the text
        // nor the grid's earlier edit may change.
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e->CellBytes() == before && open.grid.Cells(2, 1) == "Comedy",
                 "with nothing left to undo in the editor, Ctrl+Z does nothing");
        // Undo puts the cursor back where the typing began.
        QVERIFY2(e->CursorPosition() == 8 && !e->HasSelection(), qPrintable(Describe(e)));
        // Modified means different from the text first shown, not merely edited at some time, so
        // undoing everything clears it.
        QVERIFY2(!e->IsModified(), "undone back to what was shown");
        QTest::keySequence(e, redo);
        QVERIFY2(e->CellBytes() == typed, "redo brings the word back");
        // The word and its space are 11 characters, so redo leaves the cursor at 8 + 11 = 19.
        QVERIFY2(e->CursorPosition() == 19, qPrintable(Describe(e)));
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title(), Bytes(typed));
        // One step for the genre and one for the title. The typing, undoing and redoing inside the
        // editor leave no steps of their own in the grid.
        QVERIFY2(open.grid.History()->count() == 2, "the edit is one step of the grid's history");
    }

    // Typing after a move, or after a deletion, is a step of its own, even
    // where the cursor comes back to the end of what was typed.
    void typingStepsEndAtAMove_data() {
        // The rows with Right end at position 2 again, just after "ab", so comparing the cursor
        // with the end of the last typing is not enough to tell that a new step is due.
        QTest::addColumn<QKeySequence>("between");
        QTest::newRow("Left") << QKeySequence("Left");
        QTest::newRow("Left, Right") << QKeySequence("Left, Right");
        QTest::newRow("Ctrl+End, Ctrl+Home, Right, Right")
            << QKeySequence("Ctrl+End, Ctrl+Home, Right, Right");
        // The one row that changes the text in between, and so the one that makes three steps:
        // "ab", the deletion, "cd".
        QTest::newRow("Backspace") << QKeySequence("Backspace");
    }
    void typingStepsEndAtAMove() {
        QFETCH(QKeySequence, between);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        Type(e, "ab");
        const std::string first = e->CellBytes();
        QTest::keySequence(e, between);
        // Equal to the text after the first word when the keys merely moved the cursor, and one
        // letter shorter after Backspace.
        const std::string middle = e->CellBytes();
        Type(e, "cd");
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e->CellBytes() == middle, "the first undo takes only the second word");
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        // A third undo is needed just where the keys between were an edit. The second one then
        // brought back the erased letter, and this one takes "ab".
        if (middle != first) QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e->CellBytes() == before, "all of it undone");
    }

    // A deletion of megabytes undone gives back every byte as it was.
    void undoOfAHugeDeletion_data() {
        QTest::addColumn<Key>("key");
        QTest::addColumn<QString>("typed");
        QTest::newRow("Delete") << Key{Qt::Key_Delete, 0} << QString();
        QTest::newRow("Backspace") << Key{Qt::Key_Backspace, 0} << QString();
        QTest::newRow("Ctrl+X") << Key{Qt::Key_X, Qt::ControlModifier} << QString();
        // Typing over a selection removes it and inserts the letter, and a single Ctrl+Z has to
        // reverse both.
        QTest::newRow("typed over it") << Key{} << "Ж";
    }
    void undoOfAHugeDeletion() {
        QFETCH(Key, key);
        QFETCH(QString, typed);
        // Cycling through all the characters makes text put back at the wrong place, or converted
        // on the way, differ from the original.
        const std::string before = AllCharacters(5 * 1024 * 1024);
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        const Pos from = 10;
        // An odd length, 3,145,735 bytes, that is no multiple of the 223-byte cycle, so the text
        // on the two sides of the gap does not happen to fit together.
        const Pos to = from + 3 * 1024 * 1024 + 7;
        // Selected backwards, with the cursor at the front. The deletion must take the same range
        // whichever end the cursor is at.
        e->SetSelection(to, from);
        if (key.key) Press(e, key);
        Type(e, typed);
        // 5,242,880 less 3,145,735 leaves 2,097,145 characters, and one more in the row that types
        // a letter.
        QCOMPARE(e->Size(), Pos(before.size()) - (to - from) + typed.size());
        QVERIFY2(e->CursorPosition() == from + typed.size(), qPrintable(Describe(e)));
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(e->CellBytes() == before, "every byte comes back");
        // Redo must remove the same range again, after which one more undo restores it, so the
        // saved bytes have to outlast being used once.
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(e->Size(), Pos(before.size()) - (to - from) + typed.size());
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QVERIFY2(open.Title() == Bytes(before), "the cell holds its bytes as they were");
    }

    // Ctrl+C and Ctrl+X put the selection's text on the clipboard.
    void copyAndCut_data() {
        QTest::addColumn<Key>("key");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QByteArray>("head");
        const QByteArray head = Bytes(kHead);
        const Key copy{Qt::Key_C, Qt::ControlModifier};
        const Key cut{Qt::Key_X, Qt::ControlModifier};
        QTest::newRow("copy") << copy << 8 << 15 << "Solaris" << head;
        // Selected from the end to the start; the copied text must still come out in reading
        // order.
        QTest::newRow("copy Cyrillic") << copy << 30 << 23 << "Зеркало" << head;
        // With nothing selected the clipboard must stay as init left it, empty.
        QTest::newRow("copy nothing") << copy << 8 << 8 << "" << head;
        QTest::newRow("cut") << cut << 8 << 16 << "Solaris "
                             << "Stalker " + head.mid(16);
        QTest::newRow("cut Cyrillic")
            << cut << 30 << 23 << "Зеркало" << head.left(23) + head.mid(30);
        QTest::newRow("Ctrl+Insert")
            << Key{Qt::Key_Insert, Qt::ControlModifier} << 0 << 7 << "Stalker" << head;
        // The older keys for cutting. Shift must not turn this into a plain Delete, which would
        // remove the text without putting it on the clipboard.
        QTest::newRow("Shift+Delete")
            << Key{Qt::Key_Delete, Qt::ShiftModifier} << 0 << 8 << "Stalker " << head.mid(8);
    }
    void copyAndCut() {
        QFETCH(Key, key);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(QString, copied);
        QFETCH(QByteArray, head);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        e->SetSelection(anchor, cursor);
        Press(e, key);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        // For the copying rows `head` is kHead itself, so this also checks that copying leaves the
        // cell as it was.
        QCOMPARE(open.Title(), head + Bytes(before).mid(qsizetype(kHead.size())));
    }

    // Ctrl+V puts the clipboard's text, fitted to what a cell holds, in
    // place of the selection, and a note says when it was changed.
    void paste_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("note");
        const QByteArray head = Bytes(kHead);
        QTest::newRow("plain") << "Ёж " << 8 << 8 << "Stalker \xA8\xE6 " + head.mid(8) << false;
        QTest::newRow("over a selection")
            << "Ivan" << 8 << 15 << "Stalker Ivan" + head.mid(15) << false;
        // The break between the two names becomes one space, and the break at the end is dropped,
        // so the old text follows the last letter directly.
        QTest::newRow("lines") << "Солярис\r\nСталкер\n"
                               << 0 << 0
                               << "\xD1\xEE\xEB\xFF\xF0\xE8\xF1 \xD1\xF2\xE0\xEB\xEA\xE5\xF0" + head
                               << true;
        // The é becomes a plain e, and the last character, which has no near match in the code
        // page, is left out.
        QTest::newRow("outside the code page") << QString::fromUtf8("Am\xC3\xA9lie\xF0\x9F\x8E\xAC")
                                               << 0 << 0 << "Amelie" + head << true;
    }
    void paste() {
        QFETCH(QString, pasted);
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(QByteArray, head);
        QFETCH(bool, note);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // Set up before the paste, so it sees every note the key gives; the count must be exactly
        // one or none.
        QSignalSpy noted(e, &LongCellEditor::noted);
        QGuiApplication::clipboard()->setText(pasted);
        e->SetSelection(anchor, cursor);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QVERIFY2(noted.count() == (note ? 1 : 0), "a note exactly when the text was changed");
        if (note) {
            QVERIFY2(noted.at(0).at(0).toString().startsWith("Часть текста изменена"),
                     qPrintable(noted.at(0).at(0).toString()));
        }
        // Works out the cursor from the change in length, which holds because the rows give the
        // selection's end as the cursor. Over a selection: 29 - 32 + 15 = 12, just after "Ivan",
        // which went in at 8.
        QCOMPARE(e->CursorPosition(), Pos(head.size()) - Pos(kHead.size()) + cursor);
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title(), head + Bytes(before).mid(qsizetype(kHead.size())));
    }

    // A click puts the cursor where it points, Shift+click selects to there.
    void click_data() {
        QTest::addColumn<int>("line");  // shown line, from 0
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("first line") << 0 << 10 << 0;
        QTest::newRow("fourth line") << 3 << 7 << 0;
        QTest::newRow("Shift, fourth line") << 3 << 7 << int(Qt::ShiftModifier);
    }
    void click() {
        QFETCH(int, line);
        QFETCH(int, offset);
        QFETCH(int, modifiers);
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        Pos start = 0;
        // Walks down from the top line by line, each end being the next start, so the target does
        // not depend on how wide the view is.
        for (int i = 0; i < line; ++i) start = e->LineAt(start).second;
        const Pos target = start + offset;
        // A known place away from the targets, which becomes the anchor when Shift is held.
        e->SetCursorPosition(5);
        const QPoint point = Before(e, target);
        // Checks the way from point to position by itself first, so that a failure after the click
        // lies in the mouse handling.
        QCOMPARE(e->PositionAt(point), target);
        QTest::mouseClick(e->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), point);
        QVERIFY2(e->CursorPosition() == target, qPrintable(Describe(e)));
        // A plain click moves both ends, while Shift+click leaves the anchor at 5.
        QVERIFY2(e->Anchor() == (modifiers ? 5 : target), qPrintable(Describe(e)));
        QVERIFY2(!e->IsModified(), "a click changes nothing");
    }

    // Dragging with the button held selects from the press to the mouse.
    void drag_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("forward") << 8 << 15;
        QTest::newRow("backward") << 15 << 8;
        QTest::newRow("across lines") << 3 << 150;
    }
    void drag() {
        QFETCH(int, from);
        QFETCH(int, to);
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QWidget* v = e->viewport();
        SendMouse(v, QEvent::MouseButtonPress, Before(e, from), Qt::LeftButton, Qt::LeftButton);
        const QPoint end = Before(e, to);
        // A move through the midpoint first, as a real drag has. The selection must end at the
        // last point and not add up the steps on the way.
        SendMouse(v, QEvent::MouseMove, (Before(e, from) + end) / 2, Qt::NoButton, Qt::LeftButton);
        SendMouse(v, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        SendMouse(v, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
        // The anchor is where the button went down, also for the backward drag, where the cursor
        // ends up before it.
        QVERIFY2(e->Anchor() == from && e->CursorPosition() == to, qPrintable(Describe(e)));
        // A move without the button changes nothing after the release.
        SendMouse(v, QEvent::MouseMove, Before(e, 1), Qt::NoButton, Qt::NoButton);
        QVERIFY2(e->Anchor() == from && e->CursorPosition() == to, qPrintable(Describe(e)));
    }

    // Dragging past the bottom edge scrolls the text and selects on.
    void dragPastTheEdgeScrolls() {
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QWidget* v = e->viewport();
        // Whole lines in view, none cut at the bottom.
        const int lineHeight = e->CursorRect().height();
        // Takes off the old viewport height and adds eight lines, which leaves the frame's share
        // as it was. A line half in view would make the last shown position unclear.
        e->resize(e->width(), e->height() - v->height() + 8 * lineHeight);
        QCOMPARE(v->height(), 8 * lineHeight);
        const QPoint below(v->width() / 2, v->height() + 5);
        // The bottom right corner gives a position on the last shown line, the mark that the
        // selection has to pass.
        const Pos lastShown = e->PositionAt(QPoint(v->width() - 1, v->height() - 1));
        SendMouse(v, QEvent::MouseButtonPress, Before(e, 3), Qt::LeftButton, Qt::LeftButton);
        // The point stays the same, so it is each event, not a change of place, that has to carry
        // the text one line further.
        for (int i = 0; i < 5; ++i) {
            SendMouse(v, QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
        }
        SendMouse(v, QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
        QVERIFY2(e->Anchor() == 3 && e->CursorPosition() > lastShown,
                 qPrintable(Describe(e) + QString(", last shown %1").arg(lastShown)));
        Pos line = e->LineAt(lastShown).second;
        // Steps to the start of the fourth line below the last one shown, the least that five
        // moves have to reach.
        for (int i = 1; i < 4; ++i) line = e->LineAt(line).second;
        QVERIFY2(e->CursorPosition() >= line, "a line further with each move");
        QVERIFY2(InView(e, e->CursorRect()), "the view follows the selection");
        QVERIFY2(e->verticalScrollBar()->value() > 0, "the text scrolled");
    }

    // A double click selects the word under it.
    void doubleClick_data() {
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("word");
        QTest::newRow("Latin") << 10 << "Solaris";
        QTest::newRow("Cyrillic") << 26 << "Зеркало";
        // The point is at the very start of the word, with the space at 15 just before it. The
        // word that begins there must be taken, not the one before.
        QTest::newRow("first letter") << 16 << "Mirror";
    }
    void doubleClick() {
        QFETCH(int, at);
        QFETCH(QString, word);
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QTest::mouseDClick(e->viewport(), Qt::LeftButton, {}, Before(e, at));
        // The selection must equal the word exactly, without the space or comma that follows it.
        // The two bounds are used because the cursor's end is left open.
        QVERIFY2(e->TextRange(e->SelectionStart(), e->SelectionEnd()) == word,
                 qPrintable(Describe(e)));
        QVERIFY2(!e->IsModified(), "a double click changes nothing");
    }

    // The wheel scrolls the text and leaves the cursor where it was.
    void wheelScrolls_data() {
        QTest::addColumn<int>("notches");  // down
        QTest::newRow("one notch") << 1;
        QTest::newRow("ten notches") << 10;
    }
    void wheelScrolls() {
        QFETCH(int, notches);
        OpenLongCell open(Film(LongTitle()));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        e->SetCursorPosition(10);
        const QRect before = e->CursorRect();
        const int bar = e->verticalScrollBar()->value();
        // Negative angles scroll down. The notches come one at a time, as from a real wheel.
        for (int i = 0; i < notches; ++i) Wheel(e->viewport(), -120);
        const QRect scrolled = e->CursorRect();
        QVERIFY2(e->CursorPosition() == 10 && !e->HasSelection(), qPrintable(Describe(e)));
        // After a few lines the cursor may have left the view, which shows as an empty rectangle;
        // otherwise it must have moved up along with its text.
        QVERIFY2(scrolled.isEmpty() || scrolled.top() < before.top(),
                 "the text moved up under the cursor");
        QVERIFY2(e->verticalScrollBar()->value() > bar, "the scroll bar follows");
        for (int i = 0; i < notches; ++i) Wheel(e->viewport(), 120);
        // The same number of notches back must land exactly where it began, so the steps down may
        // not lose anything to rounding.
        QVERIFY2(e->CursorRect() == before, "scrolling back shows the cursor where it was");
        QCOMPARE(e->verticalScrollBar()->value(), bar);
    }

    // Opening and closing the editor without a change leaves the cell alone:
    // no edit is told and its bytes stay where they are.
    void unchangedEditCommitsNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::newRow("Enter at once") << "" << int(Qt::Key_Return);
        QTest::newRow("Tab at once") << "" << int(Qt::Key_Tab);
        QTest::newRow("typed and erased") << "x" << int(Qt::Key_Return);
        QTest::newRow("typed and dropped") << "xyz" << int(Qt::Key_Escape);
    }
    void unchangedEditCommitsNothing() {
        QFETCH(QString, typed);
        QFETCH(int, key);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // The address of the cell's bytes in the table. It is kept for comparison alone: storing
        // the same text anew could give equal bytes at another address, which a comparison of
        // contents would miss.
        const char* const where = open.grid.Table().Cells(1, 1).data();
        // Moves and selections alone change nothing.
        QTest::keyClick(e, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(e, Qt::Key_Right, Qt::ShiftModifier);
        // Closes the selection that Shift+Right made and leaves the cursor at 1, so the typing
        // that follows inserts and does not replace the first letter.
        QTest::keyClick(e, Qt::Key_Right);
        Type(e, typed);
        if (key == Qt::Key_Return) {
            // Erases as many characters as were typed, so the text is the old one again although
            // edits were made. With nothing typed the loop does not run.
            for (int i = 0; i < typed.size(); ++i) QTest::keyClick(e, Qt::Key_Backspace);
            QVERIFY2(e->CellBytes() == before, "erased back to what was shown");
        }
        QTest::keyClick(e, Qt::Key(key));
        QVERIFY(open.Closed());
        // Holds for all the endings: a key that commits must notice that the text equals the old
        // one and tell the model nothing.
        QVERIFY2(open.grid.History()->count() == 0, "no edit is told: nothing to undo in the grid");
        QVERIFY2(open.grid.Table().Cells(1, 1).data() == where, "the cell's bytes were not moved");
        QCOMPARE(open.Title(), Bytes(before));
    }

    // The editor shows the table's own bytes; when rows are removed, which
    // may move them, it keeps its text and still commits it exactly.
    void rowsRemovedWhileEditing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("typedBefore");
        // Typing first and typing later are different cases: one has an edit pending when the rows
        // go, the other has the untouched text of the table.
        for (const bool typed : {false, true}) {
            const char* when = typed ? "after typing" : "before typing";
            QTest::addRow("DropLastRows, %s", when) << "drop" << typed;
            QTest::addRow("SetRowCount, %s", when) << "count" << typed;
        }
    }
    void rowsRemovedWhileEditing() {
        QFETCH(QString, how);
        QFETCH(bool, typedBefore);
        const std::string title = LongTitle();
        // The last film is long, so that cutting it gives memory back and
        // may move what comes before.
        OpenLongCell open(Film(title) + Film("Nostalghia") + Film(Words(3 * 1024 * 1024)));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // Three films and the fixed row at the top.
        QCOMPARE(open.grid.RowCount(), 4);
        QCOMPARE(e->CellBytes(), title);
        e->SetCursorPosition(8);
        if (typedBefore) Type(e, "Ivan ");
        if (how == "drop") {
            // Both ways remove the long last film: dropping one row, or setting the count to 3,
            // which is the fixed row and two films.
            open.grid.FilmModel()->DropLastRows(1);
        } else {
            open.grid.FilmModel()->SetRowCount(3);
        }
        QCOMPARE(open.grid.RowCount(), 3);
        // The guarded pointer is looked at first, so that the raw one is used only if the editor
        // still exists.
        QVERIFY2(!open.editor.isNull() && QApplication::focusWidget() == e,
                 "the editor of another row stays open");
        const std::string typed = title.substr(0, 8) + "Ivan " + title.substr(8);
        if (!typedBefore) {
            // Read after the removal, so it must be right even if the table has moved the bytes
            // that the editor was showing.
            QVERIFY2(e->CellBytes() == title, "the text is kept");
            QVERIFY2(e->CellText().startsWith("Stalker Solaris Mirror Зеркало, "),
                     "and still decodes as it did");
            Type(e, "Ivan ");
        }
        QVERIFY2(e->CellBytes() == typed, "the edit is kept");
        // Painting reads the text again, here from wherever it lies after the removal.
        e->viewport()->repaint();
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QVERIFY2(open.Title() == Bytes(typed), "the edit reaches the cell");
        // The neighbouring film must come through the removal and the commit of a longer title
        // unharmed.
        QCOMPARE(open.grid.Cells(1, 2), "Nostalghia");
    }

    // An input method's committed text is fitted and inserted.
    void inputMethodCommit_data() {
        QTest::addColumn<QString>("commit");
        QTest::addColumn<QByteArray>("inserted");
        QTest::addColumn<bool>("note");
        QTest::newRow("Cyrillic") << "Жук" << QByteArray("\xC6\xF3\xEA") << false;
        // Input methods can deliver characters the code page lacks, so the text takes the same
        // fitting, and gives the same note, as a paste.
        QTest::newRow("accented Latin") << "é" << QByteArray("e") << true;
    }
    void inputMethodCommit() {
        QFETCH(QString, commit);
        QFETCH(QByteArray, inserted);
        QFETCH(bool, note);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        QSignalSpy noted(e, &LongCellEditor::noted);
        e->SetCursorPosition(8);
        QInputMethodEvent event;
        event.setCommitString(commit);
        QApplication::sendEvent(e, &event);
        QVERIFY2(noted.count() == (note ? 1 : 0), "a note exactly when the text was changed");
        // Counted from the fitted bytes, not from the text as committed: the cursor goes on by
        // what was really inserted.
        QCOMPARE(e->CursorPosition(), 8 + Pos(inserted.size()));
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title(), Bytes(before).left(8) + inserted + Bytes(before).mid(8));
    }

    // A preedit string is shown at the cursor but is not yet text.
    void inputMethodPreedit() {
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        e->SetCursorPosition(8);
        const QRect at = e->CursorRect();
        QInputMethodEvent preedit("жу", {});
        QApplication::sendEvent(e, &preedit);
        // The size and the modified flag must not change, so that dropping the composition would
        // leave no trace in the cell.
        QVERIFY2(e->Size() == Pos(before.size()) && !e->IsModified(),
                 "the preedit is not in the text");
        QVERIFY2(e->CursorPosition() == 8, qPrintable(Describe(e)));
        // The position stays at 8 while the drawn cursor moves to the right: the preedit affects
        // the picture and not the text.
        QVERIFY2(e->CursorRect().left() > at.left(), "the cursor is shown after the preedit");
        // This event carries no preedit string, which by Qt's rules also ends the composition
        // shown before.
        QInputMethodEvent done;
        done.setCommitString("жук");
        QApplication::sendEvent(e, &done);
        // Three more and not five: the committed word replaces the two letters of the preedit.
        QCOMPARE(e->Size(), Pos(before.size()) + 3);
        QCOMPARE(e->CursorRect().top(), at.top());
        QTest::keyClick(e, Qt::Key_Return);
        QVERIFY(open.Closed());
        QCOMPARE(open.Title(), Bytes(before).left(8) + "\xE6\xF3\xEA" + Bytes(before).mid(8));
    }

    // Resizing keeps the text and the cursor in view.
    void resizeKeepsTheCursorInView_data() {
        // The factors apply to the whole editor. A change of width wraps the text anew and so
        // moves the cursor's line, while a change of height alone can cut that line off.
        QTest::addColumn<double>("widthFactor");
        QTest::addColumn<double>("heightFactor");
        QTest::newRow("narrower") << 0.5 << 1.0;
        QTest::newRow("much narrower") << 0.25 << 1.0;
        QTest::newRow("lower") << 1.0 << 0.5;
        QTest::newRow("wider") << 1.5 << 1.0;
    }
    void resizeKeepsTheCursorInView() {
        QFETCH(double, widthFactor);
        QFETCH(double, heightFactor);
        const std::string before = kHead + Words(100000);
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        // Far enough in that the lines before it, wrapped again at half or a quarter of the width,
        // would push the cursor out of view unless the editor scrolls after it.
        e->SetCursorPosition(3000);
        QVERIFY2(InView(e, e->CursorRect()), "the cursor is in view before");
        e->resize(int(e->width() * widthFactor), int(e->height() * heightFactor));
        QVERIFY2(InView(e, e->CursorRect()),
                 qPrintable(QString("the cursor at (%1, %2) in a view of %3 x %4")
                                .arg(e->CursorRect().left())
                                .arg(e->CursorRect().top())
                                .arg(e->viewport()->width())
                                .arg(e->viewport()->height())));
        QCOMPARE(e->CursorPosition(), Pos(3000));
        QVERIFY2(e->CellBytes() == before && !e->IsModified(), "the text is unchanged");
        e->viewport()->repaint();
        // A new width makes the old layout useless, but it must be redone for the view alone and
        // not for all the text before the cursor.
        QVERIFY2(e->LaidOutParagraphs() < 16, "only what is in view is laid out");
    }

    // The context menu offers the editing actions that can act now.
    void contextMenu_data() {
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("clipboard");
        QTest::newRow("nothing") << false << false << false;
        QTest::newRow("a selection") << true << false << false;
        QTest::newRow("after typing, text to paste") << false << true << true;
        QTest::newRow("all") << true << true << true;
    }
    void contextMenu() {
        QFETCH(bool, selection);
        QFETCH(bool, typed);
        QFETCH(bool, clipboard);
        const std::string before = LongTitle();
        OpenLongCell open(Film(before));
        LongCellEditor* e = open.editor;
        QVERIFY(e);
        if (clipboard) QGuiApplication::clipboard()->setText("Ivan");
        // Typing comes before selecting, because a letter typed afterwards would replace the
        // selection and leave Cut and Copy with nothing.
        if (typed) Type(e, "x");
        if (selection) e->SetSelection(8, 15);
        QMap<QString, bool> enabled;
        bool closed = false;
        int tries = 0;
        // A std::function so that it can hand itself to the timer again. It captures by reference,
        // which works because it runs while the event below is still being handled and these
        // locals are alive.
        std::function<void()> look = [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                // Looks again every 10 ms, up to about two seconds in all. With `e` as its context
                // the timer is dropped if the editor goes first.
                if (++tries < 200) QTimer::singleShot(10, e, look);
                return;
            }
            for (const QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                // Reduces a text such as "&Undo\tCtrl+Z" to "Undo": the part after the tab is the
                // shortcut and the ampersand marks the access key.
                enabled[a->text().section('\t', 0, 0).remove('&')] = a->isEnabled();
            }
            // Closes the menu from inside, which lets the waiting event handler, and with it the
            // test, go on.
            QTest::keyClick(menu, Qt::Key_Escape);
            closed = !menu->isVisible();
        };
        // Must be started before the event is sent. The menu runs its own event loop while it is
        // open, so code after sendEvent does not run until the menu has closed.
        QTimer::singleShot(0, e, look);
        const QPoint at = Before(e, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, e->viewport()->mapToGlobal(at));
        QApplication::sendEvent(e->viewport(), &event);
        QVERIFY2(closed, "the menu opened and Escape closed it");
        // Redo is off in every row since nothing has been undone, and Select All is on since there
        // is text. The others follow the row's flags.
        const QMap<QString, bool> wanted = {
            {"Undo", typed},      {"Redo", false},       {"Cut", selection},   {"Copy", selection},
            {"Paste", clipboard}, {"Delete", selection}, {"Select All", true},
        };
        // Compares whole maps, so an entry too many or too few fails as well as one with the wrong
        // state.
        QCOMPARE(enabled, wanted);
        // The offscreen platform gives the grid's window back its activation
        // when the menu goes, which ends the edit there; the text stays.
        QCOMPARE(
            open.editor ? open.editor->CellBytes() : std::string(open.grid.Table().Cells(1, 1)),
            typed ? "x" + before : before);
    }
};

// Supplies main with an application object and runs the slots. The moc output is included after it
// because the Q_OBJECT class is defined in a source file, and the generated code needs the full
// definition above it.
QTEST_MAIN(LongCellEditorTest)
#include "tst_longcelleditor.moc"
