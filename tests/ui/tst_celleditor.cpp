// The cell editors take what a film file can hold, typed or pasted, and say
// so whenever they had to change or leave out any of it.
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>

#include "UiTestSupport.h"
#include "base/CellCodec.h"
#include "base/CellText.h"
#include "grid/CellDelegate.h"
#include "grid/TStringGrid.h"
#include "text/Cp1251.h"

namespace {

// The bytes of a text in Windows-1251, written out so that the test does not
// lean on the program's own encoder.
QByteArray Cp1251(const char* latin1) { return QByteArray(latin1); }

// A grid with row 1's title set to `title`, shown, with the title cell's
// editor open.
struct OpenEditor {
    explicit OpenEditor(const QString& title) {
        grid.FilmModel()->Initialise();
        if (!title.isEmpty()) grid.SetCells(1, 1, title);
        editor = EditFirstTitle(grid);
    }
    TStringGrid grid;
    QWidget* editor = nullptr;
};

// The title cell's bytes.
QByteArray TitleBytes(const TStringGrid& grid) {
    const std::string_view b = grid.Table().Cells(1, 1);
    return QByteArray(b.data(), qsizetype(b.size()));
}

}  // namespace

class CellEditorTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { QToolTip::hideText(); }

    // Pasted text, into an ordinary cell's line edit and into a long cell's
    // editor: what the cell holds afterwards and whether a note said so.
    void pasteKeepsWhatTheFileCanHold_data() {
        QTest::addColumn<bool>("longCell");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QByteArray>("bytes");  // what the paste adds to the cell
        QTest::addColumn<bool>("note");
        const struct {
            const char* name;
            QString pasted;
            QByteArray bytes;
            bool note;
        } cases[] = {
            {"line with its line break", "Солярис\n", Cp1251("\xD1\xEE\xEB\xFF\xF0\xE8\xF1"), true},
            {"line with CR LF", "Сталкер\r\n", Cp1251("\xD1\xF2\xE0\xEB\xEA\xE5\xF0"), true},
            {"two lines", "Солярис\r\nСталкер\n",
             Cp1251("\xD1\xEE\xEB\xFF\xF0\xE8\xF1 \xD1\xF2\xE0\xEB\xEA\xE5\xF0"), true},
            {"accented Latin", "Amélie", "Amelie", true},
            {"emoji", QString::fromUtf8("\xF0\x9F\x8E\xAC"), "", true},
            {"emoji between words",
             QString::fromUtf8("a\xF0\x9F\x8E\xAC"
                               "b"),
             "ab", true},
            {"Ctrl+Z",
             "a\x1A"
             "b",
             "ab", true},
            {"ligature",
             QString::fromUtf8("\xEF\xAC\x81"
                               "lm"),
             "film", true},
            {"plain Russian", "Зеркало", Cp1251("\xC7\xE5\xF0\xEA\xE0\xEB\xEE"), false},
            {"й and ё kept", "йё №", Cp1251("\xE9\xB8 \xB9"), false},
            {"tab kept", "a\tb", "a\tb", false},
            {"fraction, minus, hyphen", "2⅓ ч −1 Человек‐паук",
             Cp1251("2 1/3 \xF7 -1 \xD7\xE5\xEB\xEE\xE2\xE5\xEA-\xEF\xE0\xF3\xEA"), true},
        };
        for (const bool longCell : {false, true}) {
            for (const auto& c : cases) {
                QTest::addRow("%s, %s", longCell ? "long cell" : "short cell", c.name)
                    << longCell << c.pasted << c.bytes << c.note;
            }
        }
    }
    void pasteKeepsWhatTheFileCanHold() {
        QFETCH(bool, longCell);
        QFETCH(QString, pasted);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, note);
        const QString before = longCell ? QString(CellDelegate::kLongCell + 10, u'ж') : "ok";
        const QByteArray beforeBytes = longCell ? QByteArray(before.size(), '\xE6') : "ok";
        OpenEditor open(before);
        QVERIFY2(open.editor, "the title cell's editor is open");
        QGuiApplication::clipboard()->setText(pasted);
        if (auto* line = qobject_cast<QLineEdit*>(open.editor)) {
            QVERIFY2(!longCell, "a long cell gets the long cell editor");
            QSignalSpy noted(line->validator(), SIGNAL(noted(QString)));
            line->end(false);
            line->paste();
            QCOMPARE(noted.count(), note ? 1 : 0);
        } else {
            auto* edit = qobject_cast<LongCellEditor*>(open.editor);
            QVERIFY2(edit && longCell, "an ordinary cell gets a line edit");
            QSignalSpy noted(edit, &LongCellEditor::noted);
            edit->SetCursorPosition(edit->Size());
            edit->paste();
            QCOMPARE(noted.count(), note ? 1 : 0);
        }
        if (note) {
            QTRY_VERIFY2(QToolTip::isVisible(), "the note is shown next to the cell");
            QVERIFY2(QToolTip::text().startsWith("Часть текста изменена"),
                     qPrintable(QToolTip::text()));
        }
        open.grid.CommitEdit();
        QCOMPARE(TitleBytes(open.grid), beforeBytes + bytes);
    }

    // Letters without a plain form in NFKD get their usual Latin spelling;
    // the code page's own Latin-1 characters stay as they are.
    void lettersWithoutPlainFormAreSpelled_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("notes");  // parts the note must hold
        const QString changed = "знаки заменены простыми";
        const QString lost = "опущены знаки, которых нет в кодировке файла";
        QTest::newRow("Polish") << "Łódź"
                                << "Lodz" << QStringList{changed, "«Ł» → «L»"};
        QTest::newRow("sharp s") << "Straße"
                                 << "Strasse" << QStringList{"«ß» → «ss»"};
        QTest::newRow("Serbian") << "Đorđe"
                                 << "Dorde" << QStringList{"«Đ» → «D», «đ» → «d»"};
        QTest::newRow("Nordic") << "Øresund Ærø Þórr ðæ"
                                << "Oresund AEro THorr dae"
                                << QStringList{"«Ø» → «O», «Æ» → «AE», «ø» → «o» и другие"};
        QTest::newRow("thorn, eth") << "Þórr ð"
                                    << "THorr d" << QStringList{"«Þ» → «TH»"};
        QTest::newRow("French") << "Œuvre, cœur"
                                << "OEuvre, coeur" << QStringList{"«Œ» → «OE», «œ» → «oe»"};
        QTest::newRow("dotless i, kra") << "Işık ĸ"
                                        << "Isik q" << QStringList{"«ı» → «i»"};
        QTest::newRow("Maltese, Sami") << "Ħal ħ Ŧ ŧ Ŋ ŋ"
                                       << "Hal h T t N n" << QStringList{changed};
        // NFKD would keep the middle dot and leave "n" without its apostrophe.
        QTest::newRow("Catalan middle dot") << "Ŀl ŀl"
                                            << "Ll ll" << QStringList{"«Ŀ» → «L»"};
        QTest::newRow("apostrophe n") << "ŉ"
                                      << "'n" << QStringList{"«ŉ» → «'n»"};
        // NFKD would give "12" for "½": the fraction slash is not in the code page.
        QTest::newRow("fractions") << "1½ ¼"
                                   << "1 1/2  1/4" << QStringList{"«½» → « 1/2»"};
        QTest::newRow("signs") << "¿×÷¡"
                               << "?x/!" << QStringList{changed};
        QTest::newRow("long s, digraph") << "ſǆ"
                                         << "sdz" << QStringList{changed};
        QTest::newRow("more than three, told so")
            << "ŁĐØÆ"
            << "LDOAE" << QStringList{"«Ł» → «L», «Đ» → «D», «Ø» → «O» и другие"};
        QTest::newRow("every kind at once")
            << QString::fromUtf8("Ł\xF0\x9F\x98\x80\r\nx\n") << "L x"
            << QStringList{
                   "Часть текста изменена: переводы строк заменены пробелами; "
                   "перевод строки в конце убран; знаки заменены простыми, «Ł» → «L»; "
                   "опущены знаки, которых нет в кодировке файла («😀»)."};
        QTest::newRow("Ctrl+Z left out unnamed") << "a\x1A"
                                                 << "a" << QStringList{lost + "."};
        QTest::newRow("third of an hour") << "2⅓ ч"
                                          << "2 1/3 ч" << QStringList{"«⅓» → « 1/3»"};
        QTest::newRow("minus sign") << "−1"
                                    << "-1" << QStringList{"«−» → «-»"};
        QTest::newRow("hyphen") << "Человек‐паук"
                                << "Человек-паук" << QStringList{"«‐» → «-»"};
        QTest::newRow("non-breaking hyphen, figure dash") << "Ж‑Д ‒ 5"
                                                          << "Ж-Д - 5" << QStringList{changed};
        QTest::newRow("horizontal bar, long dashes") << "―Да ⸺ нет"
                                                     << "—Да —— нет" << QStringList{changed};
        // Decompositions are spelled too: "⁻" is a raised "−", "¹⁄₃" a third.
        QTest::newRow("superscript minus") << "м⁻¹"
                                           << "м-1" << QStringList{"«⁻» → «-»"};
        QTest::newRow("fraction slash") << "¹⁄₃"
                                        << "1/3" << QStringList{changed};
        QTest::newRow("primes and apostrophes") << "5′ 3″ Обʼєкт don´t"
                                                << "5' 3\" Об’єкт don't" << QStringList{changed};
        QTest::newRow("reversed quotes") << "‛a‟"
                                         << "‘a“" << QStringList{changed};
        QTest::newRow("no-break spaces kept no-break") << "1 000 р."
                                                       << "1 000 р." << QStringList{changed};
        QTest::newRow("thin and other spaces") << "a b c　d"
                                               << "a b c d" << QStringList{changed};
        QTest::newRow("line separator") << "a b"
                                        << "a b" << QStringList{changed};
        QTest::newRow("code page's own kept") << "«©» µ ¤ № – …"
                                              << "«©» µ ¤ № – …" << QStringList{};
    }
    void lettersWithoutPlainFormAreSpelled() {
        QFETCH(QString, pasted);
        QFETCH(QString, text);
        QFETCH(QStringList, notes);
        const CellText fit = FitCellText(pasted);
        QCOMPARE(fit.text, text);
        // The bytes come with the check, so that nobody encodes it again.
        std::string encoded;
        QVERIFY2(EncodeCell(fit.text, encoded), "a fitted text is storable");
        QCOMPARE(fit.bytes, encoded);
        QVERIFY2(notes.isEmpty() == fit.note.isEmpty(), qPrintable(fit.note));
        for (const QString& n : notes) QVERIFY2(fit.note.contains(n), qPrintable(fit.note));
    }

    // Every letter of Latin-1 and Latin Extended-A comes out as plain Latin
    // letters; every character of those blocks the code page has is kept.
    void everyLatinLetterKeepsALatinSpelling() {
        for (char16_t c = 0xA0; c <= 0x17F; ++c) {
            const QString one(QChar{c});
            const CellText fit = FitCellText(one);
            if (table::UnicodeToCp1251(c)) {
                QVERIFY2(fit.text == one && fit.note.isEmpty(), qPrintable(one));
                continue;
            }
            if (!QChar(c).isLetter()) continue;
            bool latin = !fit.text.isEmpty();
            for (const QChar p : fit.text)
                latin &= (p.isLetter() && p.unicode() < 0x80) || p == u'\'';
            QVERIFY2(latin, qPrintable(QStringLiteral("%1 (U+%2) gives «%3»")
                                           .arg(one)
                                           .arg(int(c), 4, 16, QChar(u'0'))
                                           .arg(fit.text)));
            QVERIFY2(fit.note.contains(QStringLiteral("«%1» → «%2»").arg(one, fit.text)),
                     qPrintable(fit.note));
        }
    }

    // Every character of the punctuation, number form and operator blocks the
    // paste rule spells, and the spacing modifier letters, comes out as what
    // it is: a dash or minus as "-" or the code page's dashes, a space as a
    // space or the no-break space, a fraction as its usual spelling, a quote
    // or prime as quotes; every other one storable, and never changed or
    // left out without the note telling it.
    void everySignKeepsItsKind() {
        const QString dashes = QStringLiteral("-–—");
        const QString quotes = QStringLiteral("'\"`‘’“”‚„");
        const auto only = [](const QString& text, const QString& allowed) {
            if (text.isEmpty()) return false;
            for (const QChar p : text) {
                if (!allowed.contains(p)) return false;
            }
            return true;
        };
        const std::pair<char16_t, char16_t> ranges[] = {
            {0x00B4, 0x00B4}, {0x02B9, 0x02DD}, {0x2000, 0x206F}, {0x2070, 0x209F},
            {0x2150, 0x218F}, {0x2212, 0x223C}, {0x2E3A, 0x2E3B}};
        int spelled = 0;
        for (const auto& [first, last] : ranges) {
            for (char16_t c = first; c <= last; ++c) {
                const QChar ch{c};
                if (table::UnicodeToCp1251(c) || ch.category() == QChar::Other_NotAssigned) {
                    continue;
                }
                const QString one(ch);
                const CellText fit = FitCellText(one);
                const QString what = QStringLiteral("%1 (U+%2) gives «%3»: %4")
                                         .arg(one)
                                         .arg(int(c), 4, 16, QChar(u'0'))
                                         .arg(fit.text, fit.note);
                std::string encoded;
                QVERIFY2(EncodeCell(fit.text, encoded), qPrintable(what));
                QVERIFY2(!fit.note.isEmpty(), qPrintable(what));
                if (!fit.text.isEmpty()) {
                    QVERIFY2(fit.note.contains(QStringLiteral("«%1» → «%2»").arg(one, fit.text)),
                             qPrintable(what));
                }
                const QString nfkd = one.normalized(QString::NormalizationForm_KD);
                const bool minus = nfkd == QStringLiteral("\u2212") || c == 0x2052 || c == 0x2043;
                if (ch.category() == QChar::Punctuation_Dash || minus) {
                    QVERIFY2(only(fit.text, dashes), qPrintable(what));
                    ++spelled;
                } else if (ch.category() == QChar::Separator_Space) {
                    QVERIFY2(fit.text == " " || fit.text == "\u00A0", qPrintable(what));
                } else if (ch.category() == QChar::Separator_Line ||
                           ch.category() == QChar::Separator_Paragraph) {
                    QVERIFY2(fit.text == " ", qPrintable(what));
                } else if (nfkd.contains(u'\u2044') && nfkd.size() > 1) {
                    // "⅓" is "1⁄3": the slash spelled, a space from a number.
                    QVERIFY2(fit.text == " " + QString(nfkd).replace(u'\u2044', u'/'),
                             qPrintable(what));
                    ++spelled;
                } else if (ch.category() == QChar::Punctuation_InitialQuote ||
                           ch.category() == QChar::Punctuation_FinalQuote ||
                           (c >= 0x2032 && c <= 0x2037) || (c >= 0x02B9 && c <= 0x02BD)) {
                    QVERIFY2(only(fit.text, quotes), qPrintable(what));
                    ++spelled;
                }
            }
        }
        // The walk met the kinds it is for: dashes, fractions, quotes.
        QVERIFY2(spelled >= 30, qPrintable(QString::number(spelled)));
    }

    // Each note takes the place of the last on screen, so it tells every
    // change made in this edit, not only the latest.
    void noteTellsEveryChangeOfTheEdit() {
        OpenEditor open("ok");
        auto* line = qobject_cast<QLineEdit*>(open.editor);
        QVERIFY2(line, "an ordinary cell gets a line edit");
        QSignalSpy noted(line->validator(), SIGNAL(noted(QString)));
        line->end(false);
        QGuiApplication::clipboard()->setText("é");
        line->paste();
        QGuiApplication::clipboard()->setText(QString::fromUtf8("\xF0\x9F\x98\x80"));
        line->paste();
        QCOMPARE(noted.count(), 2);
        const QString last = noted.at(1).at(0).toString();
        QVERIFY2(last.contains("«é» → «e»") && last.contains("опущены знаки"), qPrintable(last));
        QTRY_COMPARE(QToolTip::text(), last);
        open.grid.CommitEdit();
        QCOMPARE(open.grid.Cells(1, 1), "oke");
        // A new edit starts with a clean slate, and the old note goes.
        QWidget* again = EditFirstTitle(open.grid);
        auto* next = qobject_cast<QLineEdit*>(again);
        QVERIFY(next);
        QTRY_VERIFY2(!QToolTip::isVisible(), "the last edit's note is gone");
        QSignalSpy notedAgain(next->validator(), SIGNAL(noted(QString)));
        QGuiApplication::clipboard()->setText("ß");
        next->paste();
        QCOMPARE(notedAgain.count(), 1);
        const QString fresh = notedAgain.at(0).at(0).toString();
        QVERIFY2(!fresh.contains("«é»") && !fresh.contains("опущены"), qPrintable(fresh));
    }

    // Typing a character the code page lacks gives its plain form, with a
    // note; typing into a long cell does the same.
    void typedAccentBecomesItsPlainLetter_data() {
        QTest::addColumn<bool>("longCell");
        QTest::newRow("short cell") << false;
        QTest::newRow("long cell") << true;
    }
    void typedAccentBecomesItsPlainLetter() {
        QFETCH(bool, longCell);
        const QString tail = longCell ? QString(CellDelegate::kLongCell, u'x') : QString();
        OpenEditor open("Amlie" + tail);
        QVERIFY(open.editor);
        if (auto* line = qobject_cast<QLineEdit*>(open.editor)) {
            line->setCursorPosition(2);
        } else {
            auto* edit = qobject_cast<LongCellEditor*>(open.editor);
            QVERIFY(edit);
            edit->SetCursorPosition(2);
        }
        // What a keyboard with an é key sends.
        QTest::sendKeyEvent(QTest::Click, open.editor, Qt::Key_Eacute, QStringLiteral("é"),
                            Qt::NoModifier);
        QTRY_VERIFY2(QToolTip::isVisible(), "the note is shown");
        QVERIFY(QToolTip::text().contains("«é» → «e»"));
        QTest::keyClick(open.editor, Qt::Key_Return);
        QTRY_COMPARE(open.grid.Cells(1, 1), "Amelie" + tail);
    }

    void longCellIsNotCutByTheEditor() {
        const QString longText(40000, QChar(u'ж'));
        OpenEditor open(longText);
        auto* editor = qobject_cast<LongCellEditor*>(open.editor);
        QVERIFY2(editor, "a long cell opens in the long cell editor");
        QCOMPARE(editor->CellText().size(), longText.size());
        QVERIFY2(editor->LaidOutParagraphs() < longText.size() / LongCellEditor::kSegmentChars,
                 "only the paragraphs in view are laid out");
        open.grid.CommitEdit();
        QCOMPARE(open.grid.Cells(1, 1), longText);
    }

    // Characters a document changes on its way out come back as they were.
    void longCellKeepsNoBreakSpacesAndSpaces() {
        QString text;
        for (int i = 0; i < 3000; ++i) text += QStringLiteral("a\u00A0b ");
        OpenEditor open(text);
        auto* editor = qobject_cast<LongCellEditor*>(open.editor);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!open.grid.isPersistentEditorOpen(open.grid.model()->index(0, 0)) &&
                    !qobject_cast<LongCellEditor*>(QApplication::focusWidget()));
        QCOMPARE(open.grid.Cells(1, 1), text);
    }

    // A line edit lays out its whole text at every change; a text that grows
    // past a long cell's length by typing or a paste goes on in the long
    // cell editor, at the same place, as one edit that Escape still drops.
    void lineEditOutgrownGoesOnInTheLongEditor_data() {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("keep");  // Enter, or else Escape
        QTest::newRow("typed, kept") << false << true;
        QTest::newRow("typed, dropped") << false << false;
        QTest::newRow("pasted, kept") << true << true;
        QTest::newRow("pasted, dropped") << true << false;
    }
    void lineEditOutgrownGoesOnInTheLongEditor() {
        QFETCH(bool, paste);
        QFETCH(bool, keep);
        const QString before =
            paste ? QStringLiteral("Солярис") : QString(CellDelegate::kLongCell, u'ж');
        OpenEditor open(before);
        auto* line = qobject_cast<QLineEdit*>(open.editor);
        QVERIFY2(line, "a cell of up to kLongCell characters opens in a line edit");
        line->setCursorPosition(3);
        const QString added =
            paste ? QString(2 * CellDelegate::kLongCell, u'ы') : QStringLiteral("ф");
        if (paste) {
            QGuiApplication::clipboard()->setText(added);
            line->paste();
        } else {
            QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, added, Qt::NoModifier);
        }
        QTRY_VERIFY2(qobject_cast<LongCellEditor*>(QApplication::focusWidget()),
                     "the long cell editor took over");
        auto* edit = qobject_cast<LongCellEditor*>(QApplication::focusWidget());
        const QString grown = before.left(3) + added + before.mid(3);
        QCOMPARE(edit->CellText(), grown);
        QCOMPARE(edit->CursorPosition(), 3 + added.size());
        QCOMPARE(open.grid.Cells(1, 1), before);  // nothing taken in yet
        // Typing goes on where it was.
        QTest::keyClick(edit, Qt::Key_Z);
        QTest::keyClick(edit, keep ? Qt::Key_Return : Qt::Key_Escape);
        QTRY_VERIFY2(!qobject_cast<LongCellEditor*>(QApplication::focusWidget()),
                     "the editor closed");
        QCOMPARE(open.grid.Cells(1, 1),
                 keep ? before.left(3) + added + "z" + before.mid(3) : before);
    }

    void headingsAreNotEditable() {
        TStringGrid grid;
        grid.FilmModel()->Initialise();
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // A double click on a heading opens no editor and changes nothing.
        QTest::mouseDClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseDClick(grid.verticalHeader()->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QVERIFY2(!qobject_cast<QLineEdit*>(QApplication::focusWidget()), "no editor on headings");
        QCOMPARE(grid.Cells(1, 0), "Название");
        QCOMPARE(grid.Cells(0, 1), "1");
    }
};

QTEST_MAIN(CellEditorTest)
#include "tst_celleditor.moc"
