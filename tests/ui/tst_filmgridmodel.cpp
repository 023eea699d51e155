// The film table seen through the item model: mapping, headers, encoding.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "UiTestSupport.h"
#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "grid/FilmGridModel.h"
#include "grid/TStringGrid.h"

namespace {

// "Фильм", "Драма", "1999", "120", "Режиссёр" with ё (0xB8), "№5" (0xB9).
const QByteArray kRecord =
    "\xD4\xE8\xEB\xFC\xEC\r\n\xC4\xF0\xE0\xEC\xE0\r\n1999\r\n120\r\n"
    "\xD0\xE5\xE6\xE8\xF1\xF1\xB8\xF0\r\n\xB9\x35\r\n";

}  // namespace

class FilmGridModelTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }

    void testerAcceptsLoadAddSetAndReset() {
        FilmGridModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Initialise();
        const QString path = dir_->filePath("two.fff");
        WriteBytes(path, kRecord + kRecord);
        QVERIFY2(model.LoadFile(path.toStdString()), "a whole file loads completely");
        QCOMPARE(model.rowCount(), 2);
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        QVERIFY(model.setData(model.index(2, 0), "Новый"));
        model.SetRowCount(6);
        model.SetRowCount(4);
        model.Reset();
        QCOMPARE(model.rowCount(), 1);
    }

    void mapsTableCellsToModelAndHeaders() {
        FilmGridModel model;
        model.Initialise();
        model.Load([](table::FilmTable& t) {
            table::LoadFilmBytes(kRecord.toStdString(), t);
            return true;
        });
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), "Название");
        QCOMPARE(model.headerData(5, Qt::Horizontal).toString(), "Оценка");
        QCOMPARE(model.headerData(0, Qt::Vertical).toString(), "1");
        QCOMPARE(model.Cells(0, 0), "№");
        QCOMPARE(model.data(model.index(0, 0)).toString(), "Фильм");
        QCOMPARE(model.data(model.index(0, 4), Qt::EditRole).toString(), "Режиссёр");
        QCOMPARE(model.data(model.index(0, 5)).toString(), "№5");
        QVERIFY2(model.flags(model.index(0, 0)) & Qt::ItemIsEditable, "film fields are editable");
        // Out of range and foreign indexes give nothing.
        QVERIFY(!model.data(model.index(1, 0)).isValid());
        QVERIFY(!model.data(QModelIndex()).isValid());
        QVERIFY(!model.headerData(6, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
        QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
        QVERIFY(!model.setData(QModelIndex(), "x"));
    }

    void setDataRefusesWhatAFileCannotHold_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("latin e acute") << "é";
        QTest::newRow("chinese") << "中";
        QTest::newRow("line feed") << "a\nb";
        QTest::newRow("carriage return") << "a\rb";
        QTest::newRow("ctrl z") << "\x1a";
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x8E\xAC");
    }
    void setDataRefusesWhatAFileCannotHold() {
        QFETCH(QString, text);
        FilmGridModel model;
        model.Initialise();
        QVERIFY(model.setData(model.index(0, 1), "Жанр фильма"));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY2(!model.setData(model.index(0, 1), text), "the text must be refused");
        QCOMPARE(model.Cells(2, 1), "Жанр фильма");
        QCOMPARE(changed.count(), 0);
    }

    void dataChangedOnlyWhenBytesChange() {
        FilmGridModel model;
        model.Initialise();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const QModelIndex cell = model.index(0, 2);
        QVERIFY(model.setData(cell, "1999"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>(), cell);
        QVERIFY2(model.setData(cell, "1999"), "the same text is accepted");
        QCOMPARE(changed.count(), 1);
        QVERIFY2(!model.setData(cell, "2000", Qt::DisplayRole), "only the edit role writes");
        QCOMPARE(model.Cells(3, 1), "1999");
    }

    void gridCellsAddressTheWholeTable() {
        TStringGrid grid;
        grid.FilmModel()->Initialise();
        QCOMPARE(grid.ColCount(), 7);
        QCOMPARE(grid.RowCount(), 2);
        QCOMPARE(grid.Cells(0, 0), "№");
        QCOMPARE(grid.Cells(6, 0), "Оценка");
        QCOMPARE(grid.Cells(0, 1), "1");
        QSignalSpy headers(grid.FilmModel(), &QAbstractItemModel::headerDataChanged);
        QVERIFY(grid.SetCells(1, 0, "Имя"));
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), "Имя");
        QCOMPARE(headers.count(), 1);
        grid.SetRowCount(4);
        QCOMPARE(grid.RowCount(), 4);
        QCOMPARE(grid.model()->rowCount(), 3);
        QVERIFY(grid.SetCells(2, 3, "Комедия"));
        QCOMPARE(grid.model()->data(grid.model()->index(2, 1)).toString(), "Комедия");
        QVERIFY2(!grid.SetCells(7, 1, "x"), "column 7 is outside");
        QVERIFY2(!grid.SetCells(1, 4, "x"), "row 4 is outside");
        QCOMPARE(grid.Cells(1, 4), "");
        grid.SetRowCount(0);
        QCOMPARE(grid.RowCount(), 2);
    }

    void resetLeavesNoFilmTextBehind() {
        FilmGridModel model;
        model.Initialise();
        model.Load([](table::FilmTable& t) {
            table::LoadFilmBytes((kRecord + kRecord + kRecord).toStdString(), t);
            return true;
        });
        QVERIFY(model.setData(model.index(1, 0), "Правка"));
        model.Reset();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.Cells(0, 1), "1");
        model.AddRow();
        for (int c = 1; c < 7; ++c) {
            QVERIFY2(model.Cells(c, 1).isEmpty() && model.Cells(c, 2).isEmpty(),
                     qPrintable(QString("column %1 kept text").arg(c)));
        }
        QCOMPARE(model.Cells(0, 2), "2");
        QCOMPARE(model.headerData(1, Qt::Vertical).toString(), "2");
    }

    void loadFailureStillResetsViews() {
        FilmGridModel model;
        model.Initialise();
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QVERIFY_EXCEPTION_THROWN(model.LoadFile(dir_->filePath("missing.fff").toStdString()),
                                 table::InOutError);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model.rowCount(), 1);
    }

    // A long cell: the grid is handed a bounded start of it, the tooltip a
    // bounded one too, while the editor and the file get all of it.
    void longCellIsShownInPartAndKeptWhole() {
        FilmGridModel model;
        model.Initialise();
        std::string title(3'000'000, 'a');
        for (std::size_t i = 0; i < title.size(); i += 9) title[i] = ' ';
        title[0] = '\xD6';  // "Ц"
        const std::string bytes = title + "\r\n\r\n\r\n\r\n\r\n\r\n";
        model.Load([&](table::FilmTable& t) {
            table::LoadFilmBytes(bytes, t);
            return true;
        });
        const QString shown = model.data(model.index(0, 0)).toString();
        QCOMPARE(shown.size(), FilmGridModel::kDisplayChars);
        QCOMPARE(shown.at(0), QChar(u'Ц'));
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toString().size(),
                 qsizetype(title.size()));
        const QString tip = model.data(model.index(0, 0), Qt::ToolTipRole).toString();
        QVERIFY2(tip.size() < FilmGridModel::kToolTipChars + 100, "the tooltip is bounded");
        QVERIFY2(tip.endsWith(u'…'), "the tooltip says the text goes on");
        for (const QString& line : tip.split(u'\n')) {
            QVERIFY2(line.size() <= 81, qPrintable("tooltip line too long: " + line));
        }
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        QVERIFY2(table::FilmFileBytes(model.Table()) == bytes, "the file gets the cell whole");
    }

    // At the row limit Add row does nothing and tells the views nothing;
    // growing past it fails before they hear of it.
    void rowLimitKeepsViewsInStep() {
        FilmGridModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.Initialise();
        model.LowerRowLimit(3);
        model.AddRow();
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        model.AddRow();
        QCOMPARE(model.rowCount(), 3);
        QVERIFY_EXCEPTION_THROWN(model.SetRowCount(10), std::length_error);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.count(), 0);
        model.SetRowCount(2);
        model.AddRow();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.Cells(0, 2), "2");
    }

  private:
    std::unique_ptr<QTemporaryDir> dir_;
};

QTEST_MAIN(FilmGridModelTest)
#include "tst_filmgridmodel.moc"
