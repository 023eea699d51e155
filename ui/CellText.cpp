/*
 * Turns arbitrary text into what a cell can store, in one pass from left to right. Trailing line
 * breaks are cut first, then each remaining character is copied, turned into a space, replaced by
 * its plain form or dropped. Three flags gather what happened on the way, and the closing note is
 * built from them alone.
 */
#include "CellText.h"

#include <QStringList>

#include "Cp1251.h"

namespace {

// CR, LF and Ctrl+Z are refused by name, since having a code page value would not by itself keep
// them out.
bool Storable(char16_t c) {
    return c != u'\r' && c != u'\n' && c != u'\x1A' && table::UnicodeToCp1251(c).has_value();
}

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

}  // namespace

CellText FitCellText(const QString& text) {
    // A line break at the end is what copying a line gives: it goes. CR LF
    // counts as one break, so it gives one space inside.
    qsizetype end = text.size();
    bool brokenLines = false;
    while (end > 0 && IsLineBreak(text[end - 1])) {
        --end;
        brokenLines = true;
    }
    CellText out;
    out.text.reserve(end);
    bool replaced = false;
    bool leftOut = false;
    QString example;  // the first replacement, shown in the note
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (IsLineBreak(c)) {
            // The LF is stepped over here, so "a\r\nb" gives "a b" with one space, while "a\n\nb"
            // gives two.
            if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
            out.text += u' ';
            brokenLines = true;
            continue;
        }
        if (Storable(c.unicode())) {
            out.text += c;
            continue;
        }
        // One code point, a surrogate pair included.
        const qsizetype len =
            (c.isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString plain =
            QStringView(text).mid(i, len).toString().normalized(QString::NormalizationForm_KD);
        const QStringView original = QStringView(text).mid(i, len);
        i += len - 1;
        const qsizetype keptFrom = out.text.size();
        bool kept = false;
        for (const QChar p : plain) {
            // The mark is skipped without setting leftOut: "é" splits into "e" and an accent, and
            // losing the accent is already told as a replacement.
            if (p.isMark()) continue;
            if (Storable(p.unicode())) {
                out.text += p;
                kept = true;
            } else {
                // One character can be both replaced and cut: "½" splits into "1", a fraction
                // slash and "2", so "12" is kept and both notes appear.
                leftOut = true;
            }
        }
        if (kept) {
            if (!replaced) {
                example =
                    QStringLiteral("«%1» → «%2»").arg(original.toString(), out.text.mid(keptFrom));
            }
            replaced = true;
        } else {
            leftOut = true;
        }
    }
    if (!brokenLines && !replaced && !leftOut) return out;
    QStringList what;
    if (brokenLines) what << QStringLiteral("переводы строк убраны");
    if (replaced) what << QStringLiteral("знаки заменены простыми, ") + example;
    if (leftOut) what << QStringLiteral("опущены знаки, которых нет в кодировке файла");
    out.note = QStringLiteral("Часть текста изменена: ") + what.join(QStringLiteral("; ")) + u'.';
    return out;
}
