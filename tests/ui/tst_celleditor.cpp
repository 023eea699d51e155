// The cell editor takes only what a film file can hold, typed or pasted.
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QtTest>

#include "CellDelegate.h"
#include "TStringGrid.h"

class CellEditorTest : public QObject {
    Q_OBJECT

  private slots:
    void validator_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("russian") << "Мастер и Маргарита" << true;
        QTest::newRow("number sign and quotes") << "№5 «x» — …" << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("latin e acute") << "é" << false;
        QTest::newRow("chinese") << "中" << false;
        QTest::newRow("line feed") << "a\nb" << false;
        QTest::newRow("carriage return") << "a\r" << false;
        QTest::newRow("ctrl z") << "\x1a" << false;
    }
    void validator() {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        FilmTextValidator validator;
        int pos = 0;
        QCOMPARE(validator.validate(text, pos) == QValidator::Acceptable, acceptable);
        if (!acceptable) QCOMPARE(validator.validate(text, pos), QValidator::Invalid);
    }

    void editorRefusesTypedAndPasted_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin e acute") << "é";
        QTest::newRow("chinese") << "中";
        QTest::newRow("line feed") << "a\nb";
        QTest::newRow("ctrl z") << "\x1a";
    }
    void editorRefusesTypedAndPasted() {
        QFETCH(QString, text);
        TStringGrid grid;
        grid.filmModel()->Initialise();
        grid.resize(600, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex cell = grid.model()->index(0, 0);
        grid.setCurrentIndex(cell);
        grid.edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY2(editor, "double click or typing opens a line edit");
        QTest::keyClicks(editor, "ok");
        editor->insert(text);  // what typing or an input method does
        QCOMPARE(editor->text(), "ok");
        QGuiApplication::clipboard()->setText(text);
        editor->paste();
        QCOMPARE(editor->text(), "ok");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(grid.Cells(1, 1), "ok");
    }

    void longCellIsNotCutByTheEditor() {
        TStringGrid grid;
        grid.filmModel()->Initialise();
        const QString longText(40000, QChar(u'ж'));
        QVERIFY(grid.SetCells(1, 1, longText));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QModelIndex cell = grid.model()->index(0, 0);
        grid.setCurrentIndex(cell);
        grid.edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text().size(), longText.size());
        grid.commitEdit();
        QCOMPARE(grid.Cells(1, 1), longText);
    }

    void headingsAreNotEditable() {
        TStringGrid grid;
        grid.filmModel()->Initialise();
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
