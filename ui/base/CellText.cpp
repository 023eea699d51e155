#include "base/CellText.h"

#include <algorithm>
#include <iterator>

#include "text/Cp1251.h"

namespace {

// A note names this many examples of a kind; one more kept tells that there
// were others.
constexpr qsizetype kExamples = 3;

// The byte of a character a cell can hold; none for CR, LF, Ctrl+Z and what
// Windows-1251 lacks.
std::optional<unsigned char> CellByte(char16_t c) {
    if (c == u'\r' || c == u'\n' || c == u'\x1A') return std::nullopt;
    return table::UnicodeToCp1251(c);
}

bool Storable(char16_t c) { return CellByte(c).has_value(); }

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r'; }

// Characters that Windows-1251 lacks and NFKD gives no plain form for (or
// one that reads wrong: "Ŀ" would keep its middle dot, "¼" and "⅓" would
// lose their fraction slash and read "14" and "13", "´" would become a
// space), spelled as transliterators into plain Latin usually spell them,
// with the code page's own signs where it has them: letters of Latin-1 and
// Latin Extended-A, the apostrophes and primes, the hyphens, dashes and
// minus signs ("-" and the code page's "—"), no-break spaces as the code
// page's, line and paragraph separators as the space a line break becomes,
// and fractions in their usual spelling (" 1/3", a space from the number
// before). Sorted by code.
struct Spelling {
    char16_t from;
    const char16_t* to;
};
constexpr Spelling kSpellings[] = {
    {u'\u00A1', u"!"},
    {u'\u00B4', u"'"},
    {u'\u00BC', u" 1/4"},
    {u'\u00BD', u" 1/2"},
    {u'\u00BE', u" 3/4"},
    {u'\u00BF', u"?"},
    {u'\u00C6', u"AE"},
    {u'\u00D0', u"D"},
    {u'\u00D7', u"x"},
    {u'\u00D8', u"O"},
    {u'\u00DE', u"TH"},
    {u'\u00DF', u"ss"},
    {u'\u00E6', u"ae"},
    {u'\u00F0', u"d"},
    {u'\u00F7', u"/"},
    {u'\u00F8', u"o"},
    {u'\u00FE', u"th"},
    {u'\u0110', u"D"},
    {u'\u0111', u"d"},
    {u'\u0126', u"H"},
    {u'\u0127', u"h"},
    {u'\u0131', u"i"},
    {u'\u0138', u"q"},
    {u'\u013F', u"L"},
    {u'\u0140', u"l"},
    {u'\u0141', u"L"},
    {u'\u0142', u"l"},
    {u'\u0149', u"'n"},
    {u'\u014A', u"N"},
    {u'\u014B', u"n"},
    {u'\u0152', u"OE"},
    {u'\u0153', u"oe"},
    {u'\u0166', u"T"},
    {u'\u0167', u"t"},
    {u'\u02B9', u"'"},
    {u'\u02BA', u"\""},
    {u'\u02BB', u"\u2018"},
    {u'\u02BC', u"\u2019"},
    {u'\u02BD', u"\u2018"},
    {u'\u02C6', u"^"},
    {u'\u02C8', u"'"},
    {u'\u02CB', u"`"},
    {u'\u02DC', u"~"},
    {u'\u2007', u"\u00A0"},
    {u'\u2010', u"-"},
    {u'\u2011', u"-"},
    {u'\u2012', u"-"},
    {u'\u2015', u"\u2014"},
    {u'\u201B', u"\u2018"},
    {u'\u201F', u"\u201C"},
    {u'\u2028', u" "},
    {u'\u2029', u" "},
    {u'\u202F', u"\u00A0"},
    {u'\u2032', u"'"},
    {u'\u2033', u"\""},
    {u'\u2034', u"'''"},
    {u'\u2035', u"`"},
    {u'\u2036', u"``"},
    {u'\u2037', u"```"},
    {u'\u2043', u"-"},
    {u'\u2044', u"/"},
    {u'\u2052', u"-"},
    {u'\u2053', u"~"},
    {u'\u2150', u" 1/7"},
    {u'\u2151', u" 1/9"},
    {u'\u2152', u" 1/10"},
    {u'\u2153', u" 1/3"},
    {u'\u2154', u" 2/3"},
    {u'\u2155', u" 1/5"},
    {u'\u2156', u" 2/5"},
    {u'\u2157', u" 3/5"},
    {u'\u2158', u" 4/5"},
    {u'\u2159', u" 1/6"},
    {u'\u215A', u" 5/6"},
    {u'\u215B', u" 1/8"},
    {u'\u215C', u" 3/8"},
    {u'\u215D', u" 5/8"},
    {u'\u215E', u" 7/8"},
    {u'\u215F', u" 1/"},
    {u'\u2189', u" 0/3"},
    {u'\u2212', u"-"},
    {u'\u2215', u"/"},
    {u'\u2216', u"\\"},
    {u'\u2217', u"*"},
    {u'\u2223', u"|"},
    {u'\u2236', u":"},
    {u'\u223C', u"~"},
    {u'\u2E3A', u"\u2014\u2014"},
    {u'\u2E3B', u"\u2014\u2014\u2014"},
};
static_assert(std::is_sorted(std::begin(kSpellings), std::end(kSpellings),
                             [](const Spelling& a, const Spelling& b) { return a.from < b.from; }));

// The usual Latin spelling of `c`, or null when it has none of its own.
const char16_t* SpellingOf(char16_t c) {
    const auto* it = std::lower_bound(std::begin(kSpellings), std::end(kSpellings), c,
                                      [](const Spelling& s, char16_t ch) { return s.from < ch; });
    return it != std::end(kSpellings) && it->from == c ? it->to : nullptr;
}

// What the cell takes for the one code point `original`: its spelling, or
// its compatibility decomposition without the marks and what the code page
// still lacks. `lost` tells whether anything of it was left out.
QString PlainForm(QStringView original, bool& lost) {
    lost = false;
    if (original.size() == 1) {
        if (const char16_t* spelled = SpellingOf(original[0].unicode())) {
            return QString::fromUtf16(spelled);
        }
    }
    QString plain;
    for (const QChar p : original.toString().normalized(QString::NormalizationForm_KD)) {
        if (p.isMark()) continue;
        if (Storable(p.unicode())) {
            plain += p;
        } else if (const char16_t* spelled = SpellingOf(p.unicode())) {
            // "⁻¹" decomposes to the minus sign "−", spelled "-".
            plain += QString::fromUtf16(spelled);
        } else {
            lost = true;
        }
    }
    return plain;
}

void AddExample(QStringList& examples, const QString& example) {
    if (examples.size() <= kExamples && !examples.contains(example)) examples << example;
}

// A character is named in the note only when it can be seen there.
bool Visible(QStringView ch) {
    const char32_t code = ch.size() == 2 ? QChar::surrogateToUcs4(ch[0], ch[1]) : ch[0].unicode();
    return QChar::isPrint(code) && !QChar::isMark(code) && !QChar::isSpace(code);
}

QString Examples(const QStringList& examples) {
    QString out = examples.mid(0, kExamples).join(QStringLiteral(", "));
    if (examples.size() > kExamples) out += QStringLiteral(" и другие");
    return out;
}

}  // namespace

void CellChanges::Add(const CellChanges& other) {
    joinedLines |= other.joinedLines;
    droppedLineEnds |= other.droppedLineEnds;
    for (const QString& r : other.replaced) AddExample(replaced, r);
    for (const QString& l : other.leftOut) AddExample(leftOut, l);
}

QString CellNote(const CellChanges& changes) {
    if (changes.IsEmpty()) return {};
    QStringList what;
    if (changes.joinedLines) what << QStringLiteral("переводы строк заменены пробелами");
    if (changes.droppedLineEnds) what << QStringLiteral("перевод строки в конце убран");
    if (!changes.replaced.isEmpty()) {
        what << QStringLiteral("знаки заменены простыми, ") + Examples(changes.replaced);
    }
    if (!changes.leftOut.isEmpty()) {
        QString leftOut = QStringLiteral("опущены знаки, которых нет в кодировке файла");
        QStringList shown;
        for (const QString& l : changes.leftOut) {
            if (!l.isEmpty()) shown << QStringLiteral("«%1»").arg(l);
        }
        if (!shown.isEmpty()) leftOut += QStringLiteral(" (%1)").arg(Examples(shown));
        what << leftOut;
    }
    return QStringLiteral("Часть текста изменена: ") + what.join(QStringLiteral("; ")) + u'.';
}

bool AppendPlainCellText(std::u16string_view text, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    for (const char16_t c : text) {
        // Printable ASCII and the Russian letters, most of any list, first.
        if (c >= 0x20 && c < 0x7F) {
            *to++ = char(c);
            continue;
        }
        if (c >= 0x0410 && c <= 0x044F) {
            *to++ = char(0xC0 + (c - 0x0410));
            continue;
        }
        const std::optional<unsigned char> byte = CellByte(c);
        if (!byte) {
            out.resize(start);
            return false;
        }
        *to++ = char(*byte);
    }
    return true;
}

CellText FitCellText(const QString& text) {
    // A line break at the end is what copying a line gives: it goes. CR LF
    // counts as one break, so it gives one space inside.
    qsizetype end = text.size();
    CellText out;
    CellChanges& changes = out.changes;
    while (end > 0 && IsLineBreak(text[end - 1])) {
        --end;
        changes.droppedLineEnds = true;
    }
    out.text.reserve(end);
    out.bytes.reserve(std::size_t(end));
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (IsLineBreak(c)) {
            if (c == u'\r' && i + 1 < end && text[i + 1] == u'\n') ++i;
            out.text += u' ';
            out.bytes += ' ';
            changes.joinedLines = true;
            continue;
        }
        if (const std::optional<unsigned char> byte = CellByte(c.unicode())) {
            out.text += c;
            out.bytes += char(*byte);
            continue;
        }
        // One code point, a surrogate pair included.
        const qsizetype len =
            (c.isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QStringView original = QStringView(text).mid(i, len);
        i += len - 1;
        bool lost = false;
        const QString plain = PlainForm(original, lost);
        out.text += plain;
        // Spellings and plain forms are of storable characters only.
        for (const QChar p : plain) out.bytes += char(CellByte(p.unicode()).value_or('?'));
        if (!plain.isEmpty()) {
            AddExample(changes.replaced,
                       QStringLiteral("«%1» → «%2»").arg(original.toString(), plain));
        }
        // Named when all of it went and the note can show it; a part of a
        // decomposition, Ctrl+Z or a lone mark goes unnamed, but still told.
        if (plain.isEmpty()) {
            AddExample(changes.leftOut, Visible(original) ? original.toString() : QString());
        } else if (lost) {
            AddExample(changes.leftOut, QString());
        }
    }
    out.note = CellNote(changes);
    return out;
}
