// Saving a film file: every data row as six CR LF lines, in row order; the
// file replace decides how the old file is given them.
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "file/FilmFile.h"
#include "file/FilmFileBytes.h"
#include "save/FileReplace.h"

namespace table {
namespace {

// The usual size of a piece handed to the file.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Bytes of data row `row` in the file: its fields and six CR LF.
std::size_t RowBytes(const FilmTable& table, int row, FilmTable::Fields& fields) {
    return table.RowFields(row, fields) + 2 * fields.size();
}

// Lines that follow each other in memory as the file has them (rows loaded
// and never touched, most of all) go to the sink as one piece, straight from
// the table, when they are long enough to be worth a write of their own;
// shorter runs and rows kept otherwise are gathered in pieces of about
// `chunk` bytes. A row longer than that is one piece of its own size.
template <typename Sink>
void WriteFilmBytes(const FilmTable& table, std::size_t chunk, Sink&& sink) {
    // A plain buffer filled with memcpy: appending to a string checks and
    // grows its capacity twelve times a row.
    std::unique_ptr<char[]> buf(new char[chunk]);
    std::size_t capacity = chunk;
    std::size_t used = 0;
    const auto flush = [&] {
        if (used > 0) sink(std::string_view(buf.get(), used));
        used = 0;
    };
    // Room for `need` more bytes in the buffer.
    const auto room = [&](std::size_t need) {
        if (used + need <= capacity) return;
        flush();
        if (need > capacity) {
            buf.reset();
            buf.reset(new char[need]);
            capacity = need;
        }
    };
    const char* runBegin = nullptr;
    std::size_t runSize = 0;
    const auto endRun = [&] {
        if (runSize == 0) return;
        if (runSize >= chunk / 4) {
            flush();
            sink(std::string_view(runBegin, runSize));
        } else {
            room(runSize);
            std::memcpy(buf.get() + used, runBegin, runSize);
            used += runSize;
        }
        runSize = 0;
    };
    FilmTable::Fields fields;
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r) {
        const std::string_view lines = table.RowLines(r);
        if (lines.data() != nullptr) {
            if (runSize > 0 && runBegin + runSize == lines.data()) {
                runSize += lines.size();
                continue;
            }
            endRun();
            runBegin = lines.data();
            runSize = lines.size();
            continue;
        }
        endRun();
        const std::size_t need = RowBytes(table, r, fields);
        room(need);
        char* out = buf.get() + used;
        for (const std::string_view f : fields) {
            if (!f.empty()) std::memcpy(out, f.data(), f.size());
            out += f.size();
            *out++ = '\r';
            *out++ = '\n';
        }
        used += need;
    }
    endRun();
    flush();
}

}  // namespace

std::string FilmFileBytes(const FilmTable& table) {
    // Sized first, so that the string is never copied as it grows.
    std::size_t total = 0;
    FilmTable::Fields fields;
    for (int r = 1; r < table.RowCount(); ++r) total += RowBytes(table, r, fields);
    std::string all;
    all.reserve(total);
    WriteFilmBytes(table, kPiece, [&](std::string_view piece) { all += piece; });
    return all;
}

namespace {

// Runs a save, turning what it throws into the save's own errors. Building a
// 1 MB piece can run out of memory like the write itself can fail; callers
// rely on SaveError alone. The file is as it was by the time these handlers
// run, except after SaveDamaged, which says so and names the copy.
template <typename Replace>
void Saving(const std::string& path, Replace&& replace) {
    try {
        replace();
    } catch (const FileChangedError& e) {
        throw SaveConflict(e.Reason(), e.what(), e.LinkTarget());
    } catch (const FileDamagedError& e) {
        throw SaveDamaged(e.what(), e.CopyPath());
    } catch (const FileBusyError& e) {
        throw SaveBusy(e.what());
    } catch (const std::bad_alloc&) {
        throw SaveError("cannot save " + path + ": out of memory");
    } catch (const std::exception& e) {
        throw SaveError(e.what());
    }
}

}  // namespace

void SaveFilmFile(const std::string& path, const FilmTable& table) {
    Saving(path, [&] {
        ReplaceFileContent(path,
                           [&](const ContentSink& sink) { WriteFilmBytes(table, kPiece, sink); });
    });
}

void SaveFilmFile(const std::string& path, const FilmTable& table, FileIdentity& known,
                  IfChanged ifChanged) {
    Saving(path, [&] {
        ReplaceFileContent(
            path, [&](const ContentSink& sink) { WriteFilmBytes(table, kPiece, sink); }, known,
            ifChanged);
    });
}

}  // namespace table
