// Every text of both windows stays readable whatever the colour scheme:
// where the program fixes a background it fixes the text colour as well.
// The windows are rendered under a light, a dark and a high-contrast palette
// and each text is measured against its background.
#include <QAbstractButton>
#include <QHeaderView>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>
#include <cmath>
#include <map>

#include "UiTestSupport.h"
#include "longcell/LongCellEditor.h"

namespace {

// Relative luminance, from 0 for black to 1 for white; alpha plays no part. Each channel is turned
// from its sRGB value into linear light before the weighted sum, and the three weights add up to
// 1.
double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        // Near black the curve is a straight line: 10 / 255 is about 0.039 and is divided, 11 /
        // 255 is about 0.043 and goes through the power.
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// WCAG's contrast ratio, 1 to 21.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    // Taking the lighter colour as the numerator makes the order of the arguments irrelevant.
    // Black and white give 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A contrast of 0 means nothing was measured, since two real colours give at least 1.
struct Measured {
    QRgb background = 0;
    QRgb text = 0;
    double contrast = 0;
};

// The commonest colour of the area is its background; the text is the pixel
// that stands out from it most (the core of a glyph's stroke).
Measured Measure(const QImage& image, const QRect& area) {
    std::map<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Alpha is forced to opaque so that pixels of one colour count together whatever their
        // alpha.
        for (int x = area.left(); x <= area.right(); ++x) ++count[image.pixel(x, y) | 0xFF000000];
    }
    Measured m;
    int most = 0;
    for (const auto& [colour, n] : count) {
        // On a tie the lower colour value wins, because the map is walked in ascending order.
        if (n > most) most = n, m.background = colour;
    }
    // A second pass, as it needs the background the first one settled. In an area of a single
    // colour the text equals the background and the contrast is 1.
    for (const auto& [colour, n] : count) {
        const double c = Contrast(colour, m.background);
        if (c > m.contrast) m.contrast = c, m.text = colour;
    }
    return m;
}

// Any name but "light" and "dark" gives the high-contrast scheme, yellow on black. setColor
// without a colour group sets the active, inactive and disabled colours alike.
QPalette Scheme(const QString& name) {
    QPalette p = QApplication::style()->standardPalette();  // Fusion, set once below
    if (name == "light") return p;
    const bool dark = name == "dark";
    const QColor window = dark ? QColor(53, 53, 53) : QColor(Qt::black);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(255, 255, 0);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, dark ? QColor(35, 35, 35) : QColor(Qt::black));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, dark ? QColor(42, 130, 218) : QColor(0, 255, 255));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

}  // namespace

// The slots run once per scheme: init makes a folder, the test sets the palette and builds the
// windows, cleanup undoes both. The palette belongs to the whole application, so it must not leak
// into the next run.
class PalettesTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // The same style everywhere, so that only the palette differs.
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        // Read after the style is set, because changing the style can change the application's
        // palette too.
        saved_ = QApplication::palette();
    }
    void init() { dir_ = std::make_unique<QTemporaryDir>(); }
    void cleanup() {
        // The windows go before the palette is put back, so they never see the change. This also
        // runs when a check has ended the test early.
        windows_.reset();
        QApplication::setPalette(saved_);
    }

    void everyTextReadable_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
        QTest::newRow("high contrast") << "high contrast";
    }
    void everyTextReadable() {
        QFETCH(QString, scheme);
        QApplication::setPalette(Scheme(scheme));
        // Built only after the palette is set, so that colours picked during construction come
        // from the scheme under test.
        windows_ = std::make_unique<Windows>();
        const QString path = dir_->filePath("films.fff");
        WriteBytes(path, kTwoFilms);

        std::map<QString, Measured> seen;
        std::pair<QColor, QColor> selectionColours, schemeColours;
        // The area comes in the widget's own coordinates and is moved into the window's, since the
        // whole window is grabbed. Two pixels are cut from each side to keep frames out of the
        // count: 30 by 20 at (0, 0) in a widget at (10, 20) becomes 26 by 16 at (12, 22).
        auto measure = [&](QWidget* window, const QString& what, QWidget* w, QRect area) {
            const QImage image = window->grab().toImage();
            area = QRect(w->mapTo(window, area.topLeft()), area.size()).adjusted(2, 2, -2, -2);
            seen[what] = Measure(image, area);
        };
        for (QToolButton* b : {Form1->SpeedButton1, Form1->SpeedButton3, Form1->SpeedButton5}) {
            measure(Form1, b->objectName(), b, b->rect());
        }
        ModalScript script;
        InTableWindow(script, [&](TForm2* f) {
            TStringGrid* g = f->StringGrid1;
            // With neither a selection nor a current cell, the first cell is drawn in its plain
            // colours, which the check at the end expects.
            g->clearSelection();
            g->setCurrentIndex({});
            QApplication::processEvents();
            measure(f, "cell", g->viewport(), g->visualRect(g->model()->index(0, 0)));
            const QModelIndex edited = g->model()->index(0, 1);
            g->edit(edited);
            QApplication::processEvents();
            measure(f, "cell being edited", g->viewport(), g->visualRect(edited));
            // A long cell's editor, its text and a selection in it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // SetCells counts fields from 1 and the model from 0, so field (2, 2) is index(1, 1)
            // below. The 6001 characters make the cell long enough for LongCellEditor.
            g->SetCells(2, 2, QString(3000, u'ж') + ' ' + QString(3000, u'ё'));
            const QModelIndex longCell = g->model()->index(1, 1);
            g->setCurrentIndex(longCell);
            g->edit(longCell);
            QApplication::processEvents();
            auto* editor = qobject_cast<LongCellEditor*>(QApplication::focusWidget());
            // A failure here leaves only this lambda, so the areas after it stay unmeasured.
            QVERIFY2(editor, "the long cell's editor is open");
            // Right of the cursor, which stands at the start.
            const QRect firstLines(10, 0, editor->viewport()->width() - 10, 30);
            measure(f, "long cell being edited", editor->viewport(), firstLines);
            editor->SetSelection(editor->Size(), 0);
            QApplication::processEvents();
            // A selection takes the scheme's own colours, as every other
            // text field's does (Fusion's light one is under 4.5 itself).
            const QImage image = editor->viewport()->grab().toImage();
            // Kept out of `seen`, so the 4.5 limit is not applied to it. The grab is of the
            // viewport itself, so the area needs no mapping, only the same two-pixel cut.
            const Measured selection = Measure(image, firstLines.adjusted(2, 2, -2, -2));
            selectionColours = {QColor(selection.background), QColor(selection.text)};
            schemeColours = {editor->palette().color(QPalette::Highlight),
                             editor->palette().color(QPalette::HighlightedText)};
            QTest::keyClick(editor, Qt::Key_Escape);
            QHeaderView* cols = g->horizontalHeader();
            measure(
                f, "heading", cols,
                QRect(cols->sectionViewportPosition(0), 0, cols->sectionSize(0), cols->height()));
            QHeaderView* rows = g->verticalHeader();
            measure(
                f, "row number", rows,
                QRect(0, rows->sectionViewportPosition(0), rows->width(), rows->sectionSize(0)));
            // QTableView has no accessor for its corner button, so it is looked up among the
            // grid's direct children.
            auto* corner = g->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
            measure(f, "corner", corner, corner->rect());
            measure(f, "file name", f->Panel2, f->Panel2->rect());
            measure(f, "Save", f->BitBtn1, f->BitBtn1->rect());
            measure(f, "add row", f->Button1, f->Button1->rect());
        });
        // The lambda above runs during this call, while the table window is open; `seen` and the
        // colour pairs are complete only once it returns.
        Form1->openf(path, OpenMode::kEdit);
        QVERIFY_SCRIPT(script);

        // Three buttons of Form1 and nine areas of the table window. A skipped area or a repeated
        // label makes the map smaller.
        QCOMPARE(seen.size(), std::size_t(12));
        QCOMPARE(selectionColours, schemeColours);
        for (const auto& [what, m] : seen) {
            // Text that was not drawn fails here too, as a blank area measures 1.
            QVERIFY2(m.contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: text %2 on %3, contrast %4")
                                    .arg(what, QColor(m.text).name(), QColor(m.background).name())
                                    .arg(m.contrast, 0, 'f', 1)));
        }
        // The layout's own colours stay whatever the scheme.
        QCOMPARE(QColor(seen["cell"].background), QColor(192, 220, 192));
        const QColor heading(seen["heading"].background);  // a gradient around it
        // Red may lie between 176 and 184 to allow for the gradient; a scheme's own grey, such as
        // the dark one's 53, falls outside.
        QVERIFY2(std::abs(heading.red() - 180) <= 4 && heading.red() == heading.blue(),
                 qPrintable("heading " + heading.name()));
        QCOMPARE(QColor(seen["file name"].background), QColor(0, 128, 0));
        QCOMPARE(QColor(seen["SpeedButton1"].background), QColor(0, 128, 0));
    }

  private:
    QPalette saved_;
    std::unique_ptr<QTemporaryDir> dir_;
    // A member, not a local of the test, so that cleanup decides when the windows go.
    std::unique_ptr<Windows> windows_;
};

QTEST_MAIN(PalettesTest)
#include "tst_palettes.moc"
