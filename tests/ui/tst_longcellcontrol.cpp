// The long cell's editing apart from its widget: the key map, and what runs
// of keys make of the text, the cursor and the selection, in Latin and
// Cyrillic, by characters, words and pages, with the history.
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "LongCellParts.h"
#include "base/CellCodec.h"

namespace {

using Pos = LongCellControl::Pos;
using Kind = LongCellControl::Operation::Kind;
using Motion = LongCellControl::Motion;
constexpr Pos kSeg = LongCellLayout::kSegmentChars;

// The Windows-1251 bytes of `text`, which has them.
std::string Cp1251(const QString& text) {
    std::string bytes;
    if (!EncodeCell(text, bytes)) qFatal("no Windows-1251 bytes for a test's text");
    return bytes;
}

// `n` bytes of five-letter words.
std::string Words(std::size_t n) {
    std::string s;
    while (s.size() < n) s += "abcd ";
    s.resize(n);
    return s;
}

// One key pressed: its code, modifiers and text.
struct Key {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;

    // As a key event.
    std::unique_ptr<QKeyEvent> Event() const {
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, text);
    }
};

// The keys of one step of a table: «"text"» types the text a key a
// character, as a keyboard of its script does; anything else is a key
// sequence such as "Ctrl+Shift+Left".
std::vector<Key> KeysOf(const QString& step) {
    std::vector<Key> keys;
    if (step.size() >= 2 && step.startsWith(u'"') && step.endsWith(u'"')) {
        for (const QChar c : step.mid(1, step.size() - 2)) {
            keys.push_back({int(c.toUpper().unicode()), Qt::NoModifier, QString(c)});
        }
        return keys;
    }
    const QKeySequence sequence = QKeySequence::fromString(step);
    for (int i = 0; i < sequence.count(); ++i) {
        keys.push_back({int(sequence[i].key()), sequence[i].keyboardModifiers(), QString()});
    }
    return keys;
}

// Each step's keys through the key map into the control; false when one of
// them was not the control's to do.
bool Press(LongCellControl& control, const QStringList& steps) {
    for (const QString& step : steps) {
        for (const Key& key : KeysOf(step)) {
            if (!control.Do(LongCellControl::ForKey(*key.Event()))) return false;
        }
    }
    return true;
}

// What the control told, a line a call, in order; the text a change is to
// remove is read when it is told.
struct Told : LongCellControl::Listener {
    explicit Told(const table::EditText& text) : text(text) {}
    void TextChanging(const table::EditText::Change& c) override {
        std::string removed;
        text.Read(c.pos, std::size_t(c.removed), removed);
        calls << QString("changing %1 -%2 +%3 «%4»")
                     .arg(c.pos)
                     .arg(c.removed)
                     .arg(c.inserted)
                     .arg(DecodeCell(removed));
    }
    void TextChanged(const table::EditText::Change& c) override {
        calls << QString("changed %1 -%2 +%3").arg(c.pos).arg(c.removed).arg(c.inserted);
    }
    void CursorMoved(bool selection) override {
        calls << (selection ? "moved, selection changed" : "moved");
    }
    void Noted(const QString&) override { calls << "noted"; }

    const table::EditText& text;
    QStringList calls;
};

// "Сталкер Solaris, Зеркало": words at 0-7, 8-15 and 17-24.
const QString kFilms = "Сталкер Solaris, Зеркало";

}  // namespace

class LongCellControlTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs of keys from a cursor or a selection give the text, the anchor
    // and the cursor a plain-text edit would.
    void keysEditTheText_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("wantedAnchor");
        QTest::addColumn<int>("wantedCursor");
        const auto row = [](const char* name, int anchor, int cursor, const QStringList& keys,
                            const QString& text, int wantedAnchor, int wantedCursor) {
            QTest::newRow(name) << anchor << cursor << keys << text << wantedAnchor << wantedCursor;
        };
        const QString& f = kFilms;
        row("Latin typed between words", 8, 8, {"\"The \""}, "Сталкер The Solaris, Зеркало", 12,
            12);
        row("Cyrillic typed over a selection", 8, 15, {"\"Мир\""}, "Сталкер Мир, Зеркало", 11, 11);
        row("ё and № typed", 24, 24, {"\" ё№\""}, f + " ё№", 27, 27);
        row("Right", 3, 3, {"Right"}, f, 4, 4);
        row("Shift+Left twice", 3, 3, {"Shift+Left, Shift+Left"}, f, 3, 1);
        row("Left closes a selection at its start", 24, 17, {"Left"}, f, 17, 17);
        row("Right closes a backward selection at its end", 24, 17, {"Right"}, f, 24, 24);
        row("Ctrl+Right over a Cyrillic word and a space", 0, 0, {"Ctrl+Right"}, f, 8, 8);
        row("Ctrl+Right over a word and a comma", 8, 8, {"Ctrl+Right"}, f, 17, 17);
        row("Ctrl+Right from inside a Cyrillic word", 19, 19, {"Ctrl+Right"}, f, 24, 24);
        row("Ctrl+Left over a comma to the word's start", 17, 17, {"Ctrl+Left"}, f, 8, 8);
        row("Ctrl+Left inside a Cyrillic word", 5, 5, {"Ctrl+Left"}, f, 0, 0);
        row("Ctrl+Shift+Left selects a Cyrillic word", 24, 24, {"Ctrl+Shift+Left"}, f, 24, 17);
        row("Ctrl+Shift+Right twice", 0, 0, {"Ctrl+Shift+Right, Ctrl+Shift+Right"}, f, 0, 17);
        row("Ctrl+Backspace takes a Cyrillic word", 24, 24, {"Ctrl+Backspace"}, "Сталкер Solaris, ",
            17, 17);
        row("Ctrl+Delete takes a word and the comma", 8, 8, {"Ctrl+Delete"}, "Сталкер Зеркало", 8,
            8);
        row("Ctrl+Delete takes a selection alone", 1, 3, {"Ctrl+Delete"}, "Слкер Solaris, Зеркало",
            1, 1);
        row("Backspace", 7, 7, {"Backspace"}, "Сталке Solaris, Зеркало", 6, 6);
        row("Backspace at the start", 0, 0, {"Backspace"}, f, 0, 0);
        row("Delete a Cyrillic letter", 17, 17, {"Delete"}, "Сталкер Solaris, еркало", 17, 17);
        row("Delete at the end", 24, 24, {"Delete"}, f, 24, 24);
        row("Shift+End, Backspace", 17, 17, {"Shift+End", "Backspace"}, "Сталкер Solaris, ", 17,
            17);
        row("Shift+Home, typed", 7, 7, {"Shift+Home", "\"Жук\""}, "Жук Solaris, Зеркало", 3, 3);
        row("Ctrl+Shift+Home", 8, 8, {"Ctrl+Shift+Home"}, f, 8, 0);
        row("Ctrl+End", 3, 3, {"Ctrl+End"}, f, 24, 24);
        row("Ctrl+A, typed", 5, 5, {"Ctrl+A", "\"Ж\""}, "Ж", 1, 1);
        row("Enter changes nothing", 8, 8, {"Return"}, f, 8, 8);
        row("a typed word undoes at once", 24, 24, {"\" ещё\"", "Ctrl+Z"}, f, 24, 24);
        row("undo, then redo", 24, 24, {"\" ещё\"", "Ctrl+Z", "Ctrl+Shift+Z"}, f + " ещё", 28, 28);
        row("a move ends the typed step", 24, 24, {"\"ab\"", "Left", "\"c\"", "Ctrl+Z"}, f + "ab",
            25, 25);
        row("undo of a word deleted", 24, 24, {"Ctrl+Backspace", "Ctrl+Z"}, f, 24, 24);
        row("undo of typing over a selection", 8, 15, {"\"Мир\"", "Ctrl+Z", "Ctrl+Z"}, f, 15, 15);
    }
    void keysEditTheText() {
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        QFETCH(int, wantedAnchor);
        QFETCH(int, wantedCursor);
        LongCellParts laid(Cp1251(kFilms), 2000, 300);
        LongCellControl& c = laid.control;
        c.SetSelection(anchor, cursor);
        QVERIFY2(Press(c, keys), "every key is the control's");
        QCOMPARE(DecodeCell(laid.text.ToString()), text);
        QVERIFY2(c.Anchor() == wantedAnchor && c.Cursor() == wantedCursor,
                 qPrintable(QString("anchor %1, cursor %2").arg(c.Anchor()).arg(c.Cursor())));
    }

    // Which key asks for what; the clipboard's keys are left to the widget,
    // and the window's keys go on to it.
    void keyMap_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("motion");  // -1: any
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("editing");  // kept from the window's shortcuts
        const auto row = [](const char* key, Kind kind, int motion, bool select, bool editing) {
            QTest::newRow(key) << QString(key) << int(kind) << motion << select << editing;
        };
        const auto m = [](Motion motion) { return int(motion); };
        row("Return", Kind::kEndEdit, -1, false, true);
        row("Enter", Kind::kEndEdit, -1, false, true);
        row("Ctrl+Z", Kind::kUndo, -1, false, true);
        row("Ctrl+Shift+Z", Kind::kRedo, -1, false, true);
        row("Ctrl+C", Kind::kCopy, -1, false, true);
        row("Ctrl+X", Kind::kCut, -1, false, true);
        row("Ctrl+V", Kind::kPaste, -1, false, true);
        row("Shift+Ins", Kind::kPaste, -1, false, true);
        row("Ctrl+A", Kind::kSelectAll, -1, false, true);
        row("Backspace", Kind::kErase, m(Motion::kPreviousChar), false, true);
        row("Shift+Backspace", Kind::kErase, m(Motion::kPreviousChar), false, true);
        row("Del", Kind::kErase, m(Motion::kNextChar), false, true);
        row("Ctrl+Backspace", Kind::kErase, m(Motion::kPreviousWord), false, true);
        row("Ctrl+Del", Kind::kErase, m(Motion::kNextWord), false, true);
        row("Left", Kind::kMove, m(Motion::kPreviousChar), false, true);
        row("Shift+Right", Kind::kMove, m(Motion::kNextChar), true, true);
        row("Ctrl+Left", Kind::kMove, m(Motion::kPreviousWord), false, true);
        row("Ctrl+Shift+Right", Kind::kMove, m(Motion::kNextWord), true, true);
        row("Home", Kind::kMove, m(Motion::kLineStart), false, true);
        row("Shift+End", Kind::kMove, m(Motion::kLineEnd), true, true);
        row("Ctrl+Home", Kind::kMove, m(Motion::kTextStart), false, true);
        row("Ctrl+Shift+End", Kind::kMove, m(Motion::kTextEnd), true, true);
        row("Up", Kind::kMove, m(Motion::kPreviousLine), false, true);
        row("Shift+Down", Kind::kMove, m(Motion::kNextLine), true, true);
        row("PgUp", Kind::kMove, m(Motion::kPreviousPage), false, true);
        row("Shift+PgDown", Kind::kMove, m(Motion::kNextPage), true, true);
        row("Ctrl+Shift+Backspace", Kind::kNone, -1, false, true);
        row("Tab", Kind::kNone, -1, false, false);
        row("Esc", Kind::kNone, -1, false, false);
        row("F2", Kind::kNone, -1, false, false);
        row("Ctrl+S", Kind::kNone, -1, false, false);
    }
    void keyMap() {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QFETCH(int, motion);
        QFETCH(bool, select);
        QFETCH(bool, editing);
        const std::vector<Key> keys = KeysOf(key);
        QVERIFY2(keys.size() == 1, "one key");
        const std::unique_ptr<QKeyEvent> event = keys.front().Event();
        const LongCellControl::Operation o = LongCellControl::ForKey(*event);
        QCOMPARE(int(o.kind), kind);
        if (motion >= 0) QCOMPARE(int(o.motion), motion);
        QCOMPARE(o.select, select);
        QCOMPARE(LongCellControl::IsEditingKey(*event), editing);
    }

    // A typed key of any script is typing; with Ctrl it is a shortcut.
    void typedKeys_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("typed");
        QTest::newRow("Latin") << "q" << 0 << true;
        QTest::newRow("Cyrillic") << "ж" << 0 << true;
        QTest::newRow("Cyrillic capital with Shift") << "Ж" << int(Qt::ShiftModifier) << true;
        QTest::newRow("a space") << " " << 0 << true;
        QTest::newRow("Cyrillic with Ctrl") << "ж" << int(Qt::ControlModifier) << false;
        QTest::newRow("a control character") << "\x01" << 0 << false;
    }
    void typedKeys() {
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, typed);
        const QKeyEvent key(QEvent::KeyPress, int(text.at(0).toUpper().unicode()),
                            Qt::KeyboardModifiers(modifiers), text);
        const LongCellControl::Operation o = LongCellControl::ForKey(key);
        QCOMPARE(o.kind == Kind::kType, typed);
        if (typed) QCOMPARE(o.text, text);
        QCOMPARE(LongCellControl::IsEditingKey(key), typed);
    }

    // The owner is told of each change before it is made, while what it
    // removes is still there, and after; then of the cursor moved, and
    // whether the selection changed with it.
    void ownerIsTold_data() {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("typing over a selection")
            << 8 << 15 << QStringList{"\"М\""}
            << QStringList{"changing 8 -7 +1 «Solaris»", "changed 8 -7 +1",
                           "moved, selection changed"};
        QTest::newRow("a move") << 3 << 3 << QStringList{"Right"} << QStringList{"moved"};
        QTest::newRow("a selecting move")
            << 3 << 3 << QStringList{"Shift+Right"} << QStringList{"moved, selection changed"};
        QTest::newRow("Ctrl+Backspace")
            << 24 << 24 << QStringList{"Ctrl+Backspace"}
            << QStringList{"changing 17 -7 +0 «Зеркало»", "changed 17 -7 +0", "moved"};
        QTest::newRow("undo") << 24 << 24 << QStringList{"Ctrl+Backspace", "Ctrl+Z"}
                              << QStringList{
                                     "changing 17 -7 +0 «Зеркало»", "changed 17 -7 +0", "moved",
                                     "changing 17 -0 +7 «»",        "changed 17 -0 +7", "moved"};
        QTest::newRow("Backspace at the start changes nothing")
            << 0 << 0 << QStringList{"Backspace"} << QStringList{};
    }
    void ownerIsTold() {
        QFETCH(int, anchor);
        QFETCH(int, cursor);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, told);
        LongCellParts laid(Cp1251(kFilms), 2000, 300);
        laid.control.SetSelection(anchor, cursor);
        Told listener(laid.text);
        laid.control.SetListener(&listener);
        QVERIFY(Press(laid.control, keys));
        QCOMPARE(listener.calls, told);
    }

    // What a cell cannot hold is left out of what is typed or pasted, and
    // the owner is told.
    void unfitTextIsNoted() {
        LongCellParts laid(Cp1251(kFilms), 2000, 300);
        Told listener(laid.text);
        laid.control.SetListener(&listener);
        laid.control.MoveTo(8);
        listener.calls.clear();
        laid.control.InsertText("Ж\U0001F600");
        QCOMPARE(DecodeCell(laid.text.ToString()), "Сталкер ЖSolaris, Зеркало");
        QVERIFY2(listener.calls.contains("noted"), qPrintable(listener.calls.join("; ")));
    }

    // A page key moves the cursor a page of lines and scrolls the view with
    // it, so that the cursor keeps its place on screen; the other way back.
    void pageKeysScrollTheView() {
        const QFontMetrics metrics(QGuiApplication::font());
        LongCellParts laid(Words(3 * kSeg), metrics.horizontalAdvance("abcd abcd ") + 2,
                           6 * metrics.lineSpacing());
        LongCellControl& c = laid.control;
        const int page = laid.viewport.PageLines();
        QVERIFY2(page == 5, qPrintable(QString("a page of %1 lines").arg(page)));
        c.MoveTo(3);
        QVERIFY(Press(c, {"PgDown"}));
        // Lines of "abcd abcd " are ten characters long.
        QCOMPARE(c.Cursor(), Pos(3 + 10 * page));
        QCOMPARE(laid.viewport.TopOfView(), LongCellViewport::Top(0, page));
        QVERIFY(Press(c, {"PgDown", "Shift+PgUp"}));
        QCOMPARE(c.Cursor(), Pos(3 + 10 * page));
        QCOMPARE(c.Anchor(), Pos(3 + 20 * page));
        QCOMPARE(laid.viewport.TopOfView(), LongCellViewport::Top(0, page));
        QVERIFY(Press(c, {"PgUp"}));
        QCOMPARE(c.Cursor(), Pos(3));
        QCOMPARE(laid.viewport.TopOfView(), LongCellViewport::Top(0, 0));
    }

    // Word moves skip what is not a word, Windows-1251 letters being word
    // characters; a double click takes the word or the one character.
    void wordsAreLettersDigitsAndUnderscores_data() {
        QTest::addColumn<qint64>("pos");
        QTest::addColumn<qint64>("wordStart");
        QTest::addColumn<qint64>("wordEnd");
        QTest::addColumn<qint64>("atFrom");
        QTest::addColumn<qint64>("atTo");
        // "ab_1, \xC7\xE5\xF0 cd" ("ab_1, Зер cd"): words at 0-4, 6-9, 10-12.
        QTest::newRow("inside the first word")
            << qint64(2) << qint64(0) << qint64(6) << qint64(0) << qint64(4);
        QTest::newRow("on the comma")
            << qint64(4) << qint64(0) << qint64(6) << qint64(4) << qint64(5);
        QTest::newRow("start of the Cyrillic word")
            << qint64(6) << qint64(0) << qint64(10) << qint64(6) << qint64(9);
        QTest::newRow("inside the Cyrillic word")
            << qint64(8) << qint64(6) << qint64(10) << qint64(6) << qint64(9);
        QTest::newRow("the end") << qint64(12) << qint64(10) << qint64(12) << qint64(12)
                                 << qint64(12);
    }
    void wordsAreLettersDigitsAndUnderscores() {
        QFETCH(qint64, pos);
        QFETCH(qint64, wordStart);
        QFETCH(qint64, wordEnd);
        QFETCH(qint64, atFrom);
        QFETCH(qint64, atTo);
        LongCellParts laid("ab_1, \xC7\xE5\xF0 cd", 400, 300);
        QCOMPARE(laid.control.WordStart(pos), Pos(wordStart));
        QCOMPARE(laid.control.WordEnd(pos), Pos(wordEnd));
        QCOMPARE(laid.control.WordAt(pos), std::make_pair(Pos(atFrom), Pos(atTo)));
    }
};

QTEST_MAIN(LongCellControlTest)
#include "tst_longcellcontrol.moc"
