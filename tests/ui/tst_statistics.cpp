// The statistics window: opened from the table's menu in each mode, its
// counts as a screen reader hears them, the filter's rows only, a recount
// after an edit, a chart saved as PNG, the pages saved as PDF, and closing
// with the table window.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include "UiTestSupport.h"
#include "windows/FindBox.h"
#include "windows/StatsChart.h"
#include "windows/StatsWindow.h"

namespace {

// Six films, with the case, "ё", spaces, numbers and empty fields users type.
QByteArray KnownList() {
    const QString films[] = {
        "Солярис|Фантастика|1972|166 мин|Тарковский|8,1",
        "Сталкер|фантастика|1979|163|ТАРКОВСКИЙ|8.5",
        "солярис|драма|1968|90 мин| Тарковский |",
        "Ёлки|комедия|2010||Бекмамбетов|6",
        "Елки|Комедия|2010 г.|не знаю|бекмамбетов|хорошо",
        "Берег||давно|100 мин||7",
    };
    return FilmFile(QStringList(std::begin(films), std::end(films)));
}

// The name of the first of `cells`, or "none".
QString FirstName(const QList<QAccessibleInterface*>& cells) {
    return cells.isEmpty() ? QStringLiteral("none") : cells.first()->text(QAccessible::Name);
}

// A chart as a screen reader reads its table: "group=films" a row. Over
// AT-SPI a reader asks for a column's header through the column's cell in
// row 0 and for a row's through the row's cell in column 0: those name the
// headings and the group.
QStringList HeardBars(StatsChart* chart) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart);
    QAccessibleTableInterface* table = a ? a->tableInterface() : nullptr;
    if (!table) return {"no table"};
    QStringList rows;
    if (table->cellAt(0, 0)->text(QAccessible::Name) != "Группа" ||
        table->cellAt(0, 1)->text(QAccessible::Name) != "Фильмов") {
        rows << "headings wrong";
    }
    for (int c = 0; c < 2; ++c) {
        QAccessibleInterface* top = table->cellAt(0, c);
        if (FirstName(top->tableCellInterface()->columnHeaderCells()) !=
            top->text(QAccessible::Name)) {
            rows << "column " + QString::number(c) + " has no header";
        }
    }
    for (int r = 1; r < table->rowCount(); ++r) {
        QAccessibleInterface* group = table->cellAt(r, 0);
        rows << group->text(QAccessible::Name) + "=" +
                    table->cellAt(r, 1)->text(QAccessible::Value);
        if (FirstName(group->tableCellInterface()->rowHeaderCells()) !=
            group->text(QAccessible::Name)) {
            rows << "row " + QString::number(r) + " has no header";
        }
    }
    return rows;
}

// The menu's statistics item, triggered as a click on it would.
bool OpenStatistics(TForm2* f) {
    for (QAction* a : f->PopupMenu1->actions()) {
        if (a->text() == "Статистика…" && a->isVisible()) {
            a->trigger();
            return true;
        }
    }
    return false;
}

}  // namespace

class StatisticsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        list_ = std::make_unique<ListInWindows>(KnownList());
        QVERIFY2(list_->dir.isValid(), "a temporary folder is needed");
    }
    void cleanup() { list_.reset(); }

    // Every mode has the item; the counts are those of the rows shown, as
    // the screen reader hears each chart and the summary.
    void countsAsAScreenReaderHearsThem_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("filter");  // typed into the find box, only matching rows
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QList<QStringList>>("charts");
        const QList<QStringList> all = {
            {"1960-е=1", "1970-е=2", "2010-е=2", "не число=1"},
            {"1968=1", "1972=1", "1979=1", "2010=2", "не число=1"},
            {"комедия=2", "Фантастика=2", "драма=1", "(пусто)=1"},
            {"Тарковский=3", "Бекмамбетов=2", "(пусто)=1"},
            {"6=1", "7=1", "8=2", "не число=1", "(пусто)=1"},
        };
        const QStringList allSummary = {"Фильмов: 6",
                                        "Разных названий: 4",
                                        "Разных режиссёров: 2",
                                        "Годы: 1968–2010, разных лет 4",
                                        "Общее время: 8 ч 39 мин, в среднем 130 мин",
                                        "Средняя оценка: 7,40"};
        QTest::newRow("open for editing") << int(OpenMode::kEdit) << "" << allSummary << all;
        QTest::newRow("open for reading") << int(OpenMode::kRead) << "" << allSummary << all;
        QTest::newRow("only the matching rows")
            << int(OpenMode::kEdit) << "тарков"
            << QStringList{"Фильмов: 3 (показаны совпадающие строки, всего в списке 6)",
                           "Разных названий: 2", "Общее время: 6 ч 59 мин, в среднем 140 мин"}
            << QList<QStringList>{{"1960-е=1", "1970-е=2"},
                                  {"1968=1", "1972=1", "1979=1"},
                                  {"Фантастика=2", "драма=1"},
                                  {"Тарковский=3"},
                                  {"8=2", "(пусто)=1"}};
    }
    void countsAsAScreenReaderHearsThem() {
        QFETCH(int, mode);
        QFETCH(QString, filter);
        QFETCH(QStringList, summary);
        QFETCH(QList<QStringList>, charts);
        ModalScript script;
        bool opened = false;
        QString heardSummary;
        QList<QStringList> heard;
        InTableWindow(script, [&](TForm2* f) {
            if (!filter.isEmpty()) {
                f->FindClick();
                f->Finder()->OnlyMatchesBox()->setChecked(true);
                f->Finder()->TextField()->setText(filter);
                QTRY_COMPARE(f->StringGrid1->ShownRowCount(), 4);
            }
            opened = OpenStatistics(f);
            auto* w = f->findChild<StatsWindow*>();
            if (!w) return;
            QTRY_VERIFY_WITH_TIMEOUT(w->Stats() && !w->Counting(), 10000);
            heardSummary =
                QAccessible::queryAccessibleInterface(w->Summary())->text(QAccessible::Name);
            for (StatsChart* chart : w->Charts()) heard << HeardBars(chart);
        });
        Form1->openf(list_->path, quint8(mode));
        QVERIFY2(script.Pending().isEmpty(), qPrintable(script.Pending().join(", ")));
        QVERIFY2(opened, "the menu has a visible \"Статистика…\"");
        for (const QString& line : summary) {
            QVERIFY2(heardSummary.contains(line), qPrintable(line + " in: " + heardSummary));
        }
        QCOMPARE(heard, charts);
    }

    // An edit of the table is counted again, a moment later; the window
    // goes when the table window closes.
    void countsAgainAfterAnEditAndClosesWithTheTable() {
        ModalScript script;
        QStringList before, after;
        QPointer<StatsWindow> window;
        bool goneWithTable = false;
        script.Then<TForm2>("table window", [&](TForm2* f) {
            OpenStatistics(f);
            window = f->findChild<StatsWindow*>();
            if (!window) return;
            QTRY_VERIFY_WITH_TIMEOUT(window->Stats() && !window->Counting(), 10000);
            before = HeardBars(window->Charts()[0]);
            f->StringGrid1->FilmModel()->SetCells(3, 6, "2001");
            QTRY_VERIFY_WITH_TIMEOUT(HeardBars(window->Charts()[0]) != before, 10000);
            after = HeardBars(window->Charts()[0]);
            f->close();
            QTRY_VERIFY(!window);
            goneWithTable = true;
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY2(script.Pending().isEmpty(), qPrintable(script.Pending().join(", ")));
        QVERIFY2(!before.isEmpty(), "the window opened and counted");
        QCOMPARE(after, QStringList({"1960-е=1", "1970-е=2", "2000-е=1", "2010-е=2"}));
        QVERIFY2(goneWithTable, "the statistics window closes with the table window");
    }

    // "Сохранить изображение…" writes the chart as the screen shows it,
    // its size the chart's; the list's own file is refused and left whole.
    void chartSavedAsPng_data() {
        QTest::addColumn<bool>("ontoTheList");
        QTest::addColumn<bool>("dark");
        QTest::newRow("a new file") << false << false;
        QTest::newRow("a new file, dark palette") << false << true;
        QTest::newRow("the list's own file") << true << false;
    }
    void chartSavedAsPng() {
        QFETCH(bool, ontoTheList);
        QFETCH(bool, dark);
        const QPalette saved = QApplication::palette();
        if (dark) {
            QPalette p = saved;
            p.setColor(QPalette::Window, QColor(30, 30, 30));
            p.setColor(QPalette::WindowText, QColor(230, 230, 230));
            p.setColor(QPalette::Highlight, QColor(42, 130, 218));
            QApplication::setPalette(p);
        }
        const auto restore = qScopeGuard([&] { QApplication::setPalette(saved); });
        const QString png = ontoTheList ? list_->path : list_->dir.filePath("годы.png");
        ModalScript script;
        SeenMessage seen;
        QSize barsSize;
        bool shownWhole = false;
        QColor barColour;
        int firstBarTop = 0;
        InTableWindow(script, [&](TForm2* f) {
            OpenStatistics(f);
            auto* w = f->findChild<StatsWindow*>();
            if (!w) return;
            QTRY_VERIFY_WITH_TIMEOUT(w->Stats() && !w->Counting(), 10000);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            StatsChart* chart = w->Charts()[0];
            // The window's layout gives the chart its height once it has
            // heard of the new bars.
            QTRY_VERIFY(chart->height() >= chart->HeightFor(chart->width(), chart->font()));
            shownWhole = true;
            ModalScript dialogs;
            dialogs.AcceptFile(png);
            if (ontoTheList) {
                // The dialog's own question first: the file is there.
                dialogs.Then<QMessageBox>("replace question", [](QMessageBox* box) {
                    box->button(QMessageBox::Yes)->click();
                });
                dialogs.ConfirmMessage(&seen);
            }
            w->SaveChartClick(chart);
            QVERIFY2(dialogs.Pending().isEmpty(), qPrintable(dialogs.Pending().join(", ")));
            // Measured as the chart was when saved: the window may have been
            // laid out again while it was shown.
            barsSize = QSize(chart->width(), chart->HeightFor(chart->width(), chart->font()));
            barColour = chart->palette().color(QPalette::Highlight);
            firstBarTop = chart->BarRect(0).center().y();
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY2(script.Pending().isEmpty(), qPrintable(script.Pending().join(", ")));
        if (ontoTheList) {
            QCOMPARE(seen.text, "Сохранение изображения в файл самого списка невозможно");
            QCOMPARE(ReadBytes(list_->path), KnownList());
            return;
        }
        const QImage image(png);
        QVERIFY2(!image.isNull(), "the file is a PNG image");
        QCOMPARE(image.size() / image.devicePixelRatio(), barsSize);
        QVERIFY2(shownWhole, "the window shows the chart whole");
        bool barPainted = false;
        for (int x = 0; x < image.width() && !barPainted; ++x) {
            barPainted =
                image.pixelColor(x, int(firstBarTop * image.devicePixelRatio())) == barColour;
        }
        QVERIFY2(barPainted, "the first bar is in the picture, in the palette's colour");
        QCOMPARE(image.pixelColor(0, 0), QApplication::palette().color(QPalette::Window));
    }

    // "Сохранить в PDF…": the counts and the charts on pages of a PDF.
    void pagesSavedAsPdf() {
        const QString pdf = list_->dir.filePath("статистика.pdf");
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            OpenStatistics(f);
            auto* w = f->findChild<StatsWindow*>();
            if (!w) return;
            QTRY_VERIFY_WITH_TIMEOUT(w->Stats() && !w->Counting(), 10000);
            ModalScript dialogs;
            dialogs.AcceptFile(pdf);
            w->PdfClick();
            QVERIFY2(dialogs.Pending().isEmpty(), qPrintable(dialogs.Pending().join(", ")));
        });
        Form1->openf(list_->path, OpenMode::kEdit);
        QVERIFY2(script.Pending().isEmpty(), qPrintable(script.Pending().join(", ")));
        const QByteArray bytes = ReadBytes(pdf);
        QVERIFY2(bytes.startsWith("%PDF"), "a PDF file is written");
        QVERIFY2(PdfPages(bytes) >= 1, "with a page at least");
    }

  private:
    std::unique_ptr<ListInWindows> list_;
};

QTEST_MAIN(StatisticsTest)
#include "tst_statistics.moc"
