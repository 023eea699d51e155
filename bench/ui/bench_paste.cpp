// The window's paste of a whole film list (split the clipboard's text into
// fields, fit and encode them, store them in the table as one step of the
// history) against the least such a paste has to do: one pass over the same
// UTF-16 text into one Windows-1251 buffer and the ends of its fields.
// BM_PasteGoal/<films> times both alternately on lists of 1k to 10M films
// (FilmData.h: GoalFilmCounts); a list whose paste would not fit in the
// memory the machine has free is skipped, and says so.
// Run: bench_paste (offscreen unless QT_QPA_PLATFORM says otherwise).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <text/Cp1251.h>

#include <QApplication>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Alternating.h"
#include "FilmData.h"
#include "PasteRun.h"
#include "base/CellCodec.h"
#include "grid/FilmGridModel.h"

namespace {

// Windows-1251 byte of every UTF-16 code unit; 0 for those the code page
// lacks (and for U+0000 itself).
struct Encoder {
    std::array<unsigned char, 65536> byte{};
    Encoder() {
        for (unsigned c = 1; c < byte.size(); ++c) {
            byte[c] = table::UnicodeToCp1251(char16_t(c)).value_or(0);
        }
        byte[0x1A] = 0;  // Ctrl+Z, which a film file cannot hold
    }
};

// What the one-pass parse leaves: the fields' bytes one after another, the
// end of each field, and the end of each row among the fields.
struct OnePass {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    std::vector<std::uint32_t> fieldEnds;
    std::vector<std::uint32_t> rowEnds;
};

// Splits `text` as ParseCellBlock does (tabs, LF, CR LF or a lone CR, fields
// in double quotes) and encodes it on the way. False when a character has no
// Windows-1251 byte: a real paste would fit that field as typed text is,
// which the generated lists never need.
bool ParseOnePass(std::u16string_view text, const Encoder& enc, OnePass& out) {
    if (text.size() > UINT32_MAX) return false;
    // Fresh and untouched, as a paste's own buffer would be.
    out.bytes.reset(new char[text.size() + 1]);
    out.fieldEnds.reserve(text.size() / 8);
    out.rowEnds.reserve(text.size() / 48);
    char* const base = out.bytes.get();
    char* o = base;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    const auto put = [&](char16_t c) {
        const unsigned char b = enc.byte[c];
        *o++ = char(b);
        return b != 0 || c == 0;
    };
    while (p < end) {
        if (*p == u'"') {
            // Up to the closing quote, with "" as one quote and line breaks
            // as spaces; a quote never closed leaves the field as it stands.
            char* const start = o;
            const char16_t* q = p + 1;
            bool closed = false;
            while (q < end) {
                if (*q == u'"') {
                    if (q + 1 < end && q[1] == u'"') {
                        *o++ = '"';
                        q += 2;
                        continue;
                    }
                    closed = true;
                    ++q;
                    break;
                }
                if (!put(*q == u'\n' || *q == u'\r' ? u' ' : *q)) return false;
                ++q;
            }
            if (closed) {
                p = q;
            } else {
                o = start;
            }
        }
        while (p < end && *p != u'\t' && *p != u'\n' && *p != u'\r') {
            if (!put(*p)) return false;
            ++p;
        }
        out.fieldEnds.push_back(std::uint32_t(o - base));
        if (p < end && *p == u'\t') {
            ++p;
            if (p == end)
                out.fieldEnds.push_back(std::uint32_t(o - base));  // a last, empty field
            else
                continue;
        } else if (p < end) {
            if (*p == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
            ++p;
        }
        out.rowEnds.push_back(std::uint32_t(out.fieldEnds.size()));
    }
    out.size = std::size_t(o - base);
    return true;
}

// The text of the list last pasted; one at a time, the next size's replacing
// it after it is freed.
struct Copied {
    std::size_t films = 0;
    QString text;
    QStringList lastRow;
};
Copied g_copied;

// Peak growth a file byte of the last list pasted, to judge the next by.
double g_peakPerByte = 0;

void BM_PasteGoal(benchmark::State& state, std::size_t films) {
    static const Encoder enc;
    const std::string path = bench::FilmFile(films);
    const double fileBytes = double(bench::FileSize(path));
    if (g_copied.films != films) {
        g_copied = Copied();
        malloc_trim(0);
        // The paste, the one-pass parse's buffer and field ends, and the
        // table left from the previous pair while the next is made.
        const double need = bench::EstimatedPasteBytes(fileBytes, g_peakPerByte) + 1.5 * fileBytes;
        const long long available = bench::AvailableMemoryBytes();
        if (available > 0 && need > double(available)) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "skipped: the paste would need about %.1f GB, %.1f GB are free",
                          need / 1e9, double(available) / 1e9);
            state.SkipWithError(why);
            return;
        }
        g_copied.text = bench::CopiedListText(films, g_copied.lastRow);
        g_copied.films = films;
    }
    const QString& text = g_copied.text;
    if (g_copied.lastRow.size() != 6) {
        state.SkipWithError("copying the list failed");
        return;
    }
    std::unique_ptr<FilmGridModel> model;
    OnePass parsed;
    const std::size_t fieldBytes = std::size_t(fileBytes) - 12 * films;  // six CR LF a film
    malloc_trim(0);
    const bool peakReset = bench::ResetPeakRss();
    const long long rssBefore = bench::StatusBytes("VmRSS");
    bench::TimeAlternately(
        state, "paste", "one_pass", "paste or one-pass parse failed",
        [&] {
            model.reset();
            parsed = OnePass();
            model = std::make_unique<FilmGridModel>();
            model->Initialise();
        },
        [&] { return std::size_t(bench::PasteAllRows(*model, text)) == films; },
        [&] {
            return ParseOnePass(Utf16(text), enc, parsed) && parsed.size == fieldBytes &&
                   parsed.fieldEnds.size() == 6 * films && parsed.rowEnds.size() == films;
        });
    const long long hwm = bench::StatusBytes("VmHWM");
    if (model && !bench::LastRowIs(*model, g_copied.lastRow)) {
        state.SkipWithError("the paste wrote other fields than were copied");
    }
    model.reset();
    parsed = OnePass();
    if (peakReset && hwm > rssBefore) g_peakPerByte = double(hwm - rssBefore) / fileBytes;
    state.counters["films"] = double(films);
    state.counters["peak_per_file_byte"] = g_peakPerByte;
}

const bool kGoalsRegistered = [] {
    for (const std::size_t films : bench::GoalFilmCounts()) {
        bench::GoalRuns(benchmark::RegisterBenchmark(
                            ("BM_PasteGoal/" + std::to_string(films)).c_str(), BM_PasteGoal, films),
                        films, 5);
    }
    return true;
}();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
