// Saving a film file: every data row as six CR LF lines, in row order,
// through a temporary file that replaces the old one once complete.
#include <QSaveFile>
#include <QString>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "FilmFile.h"
#include "FilmFileBytes.h"

namespace table {
namespace {

// The usual size of a piece handed to the file.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Bytes of data row `row` in the file: its fields and six CR LF.
std::size_t RowBytes(const FilmTable& table, int row, FilmTable::Fields& fields) {
    return table.RowFields(row, fields) + 2 * fields.size();
}

// Produces the file's bytes in pieces of about `chunk` bytes; a row longer
// than that is one piece of its own size.
template <typename Sink>
void WriteFilmBytes(const FilmTable& table, std::size_t chunk, Sink&& sink) {
    // A plain buffer filled with memcpy: appending to a string checks and
    // grows its capacity twelve times a row.
    std::unique_ptr<char[]> buf(new char[chunk]);
    std::size_t capacity = chunk;
    std::size_t used = 0;
    FilmTable::Fields fields;
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r) {
        const std::size_t need = RowBytes(table, r, fields);
        if (used + need > capacity) {
            if (used > 0) sink(std::string_view(buf.get(), used));
            used = 0;
            if (need > capacity) {
                buf.reset();
                buf.reset(new char[need]);
                capacity = need;
            }
        }
        char* out = buf.get() + used;
        for (const std::string_view f : fields) {
            if (!f.empty()) std::memcpy(out, f.data(), f.size());
            out += f.size();
            *out++ = '\r';
            *out++ = '\n';
        }
        used += need;
    }
    if (used > 0) sink(std::string_view(buf.get(), used));
}

void SaveOrThrow(const std::string& path, const FilmTable& table) {
    // The new list goes to a temporary file beside the old one and replaces it
    // only once it is complete and on disk, so a failed save never damages it.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw SaveError("cannot open " + path + ": " + file.errorString().toStdString());
    }
    WriteFilmBytes(table, kPiece, [&](std::string_view piece) {
        if (file.write(piece.data(), static_cast<qint64>(piece.size())) !=
            static_cast<qint64>(piece.size())) {
            const std::string why = file.errorString().toStdString();
            file.cancelWriting();
            throw SaveError("cannot write " + path + ": " + why);
        }
    });
    if (!file.commit()) {
        throw SaveError("cannot save " + path + ": " + file.errorString().toStdString());
    }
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

void SaveFilmFile(const std::string& path, const FilmTable& table) {
    // Building a 1 MB piece can run out of memory like the write itself can
    // fail; callers rely on SaveError alone. The temporary file is gone by the
    // time this handler runs.
    try {
        SaveOrThrow(path, table);
    } catch (const std::bad_alloc&) {
        throw SaveError("cannot save " + path + ": out of memory");
    }
}

}  // namespace table
