#include "FilmFile.h"

#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace table {

// Parses the bytes of a film file in place: each line's text is moved down
// over the line ends before it, so the buffer becomes the table's text.
class FilmFileLoader {
  public:
    // Takes ownership of `buf` (malloc'ed, `size` bytes) and fills `table`.
    // On an exception the rows filled so far stay in the table.
    static void Fill(FilmTable& table, char* buf, std::size_t size) {
        table.text_.reset(buf);
        table.textSize_ = 0;
        table.rowBase_.clear();
        table.fieldEnd_.clear();
        table.rowFlags_.clear();
        table.edits_.clear();
        FilmFileLoader loader(table, buf, size);
        loader.Reserve();
        try {
            loader.Run();
        } catch (...) {
            loader.Finish();
            throw;
        }
        loader.Finish();
    }

  private:
    static constexpr char kLf = '\n';
    static constexpr char kCr = '\r';
    static constexpr char kEof = '\x1A';  // Ctrl+Z
    static constexpr std::size_t kBlock = 64;

    FilmFileLoader(FilmTable& table, char* buf, std::size_t size)
        : table_(table), buf_(buf), size_(size) {}

    // Bit i set when byte `block + i` is a CR, an LF or a Ctrl+Z.
    std::uint64_t SpecialMask(std::size_t block) const {
        const char* p = buf_ + block;
        const std::size_t n = std::min(kBlock, size_ - block);
        std::uint64_t mask = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if (n == kBlock) {
            const __m128i cr = _mm_set1_epi8(kCr);
            const __m128i lf = _mm_set1_epi8(kLf);
            const __m128i eof = _mm_set1_epi8(kEof);
            for (std::size_t i = 0; i < kBlock; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                 _mm_cmpeq_epi8(v, eof));
                mask |=
                    static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)))
                    << i;
            }
            return mask;
        }
#endif
        for (std::size_t i = 0; i < n; ++i) {
            if (p[i] == kCr || p[i] == kLf || p[i] == kEof) mask |= std::uint64_t{1} << i;
        }
        return mask;
    }

    // The first CR, LF or Ctrl+Z at or after `from`, or size_. Bytes at or
    // after the read position are never written, so a block's mask stays
    // true while the text moves down behind it.
    std::size_t NextSpecial(std::size_t from) {
        while (from < size_) {
            const std::size_t block = from - from % kBlock;
            if (block != maskBlock_) {
                maskBlock_ = block;
                mask_ = SpecialMask(block);
            }
            const std::uint64_t m = mask_ & (~std::uint64_t{0} << (from - block));
            if (m) return block + static_cast<std::size_t>(std::countr_zero(m));
            from = block + kBlock;
        }
        return size_;
    }

    bool AtEnd() const { return p_ >= size_ || buf_[p_] == kEof; }

    // Reads one line: its text, with every CR dropped, up to an LF, a Ctrl+Z
    // or the end. A Ctrl+Z is consumed and the rest of its physical line
    // skipped; an LF is consumed. The skip stops short of a second Ctrl+Z, so
    // that the end-of-file test after the line still sees it.
    void ReadLine() {
        for (;;) {
            const std::size_t stop = NextSpecial(p_);
            if (stop > p_) {
                if (w_ != p_) std::memmove(buf_ + w_, buf_ + p_, stop - p_);
                w_ += stop - p_;
                p_ = stop;
            }
            if (p_ >= size_) return;
            const char c = buf_[p_++];
            if (c == kLf) return;
            if (c == kEof) break;
            // A CR: mostly the first half of a CR LF, ending the line here.
            if (p_ < size_ && buf_[p_] == kLf) {
                ++p_;
                return;
            }
        }
        // After a Ctrl+Z: skip to and over the next LF, or up to a Ctrl+Z.
        for (;;) {
            const std::size_t stop = NextSpecial(p_);
            if (stop >= size_) {
                p_ = size_;
                return;
            }
            if (buf_[stop] == kLf) {
                p_ = stop + 1;
                return;
            }
            if (buf_[stop] == kEof) {
                p_ = stop;
                return;
            }
            p_ = stop + 1;  // a CR
        }
    }

    // Room for every row up front, counted from the line ends, so that the
    // row vectors are filled without being copied as they grow. Each row
    // but the last takes six lines, and without a Ctrl+Z each line one LF.
    void Reserve() {
        std::size_t lf = 0;
        bool eof = false;
        std::size_t i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        // Each compare gives 0xFF (-1) a hit; byte counters take 255 blocks
        // before they are summed.
        const __m128i lfs = _mm_set1_epi8(kLf);
        const __m128i eofs = _mm_set1_epi8(kEof);
        __m128i anyEof = _mm_setzero_si128();
        while (i + 16 <= size_) {
            __m128i counts = _mm_setzero_si128();
            for (int k = 0; k < 255 && i + 16 <= size_; ++k, i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf_ + i));
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lfs));
                anyEof = _mm_or_si128(anyEof, _mm_cmpeq_epi8(v, eofs));
            }
            const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
            lf += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        }
        eof = _mm_movemask_epi8(anyEof) != 0;
#endif
        for (; i < size_; ++i) {
            lf += buf_[i] == kLf;
            eof |= buf_[i] == kEof;
        }
        if (eof) return;
        // A little room beyond that keeps the first rows added after loading
        // a long list from copying all of it; pages never touched cost no
        // memory.
        const std::size_t loaded = lf / FilmTable::kFieldCount + 1;
        const std::size_t rows = loaded + loaded / 16 + 16;
        try {
            table_.rowBase_.reserve(rows);
            table_.fieldEnd_.reserve(rows * FilmTable::kFieldCount);
            table_.rowFlags_.reserve(rows);
        } catch (const std::exception&) {
            // Growing as it goes still works, with less memory at once.
        }
    }

    void Run() {
        auto& t = table_;
        for (;;) {
            if (t.rowBase_.size() + 2 >=
                static_cast<std::size_t>(std::numeric_limits<int>::max())) {
                throw std::length_error("too many rows");
            }
            // Room for the whole row first, so that running out of memory
            // never leaves half a row behind.
            t.rowBase_.push_back(w_);
            try {
                t.fieldEnd_.resize(t.fieldEnd_.size() + FilmTable::kFieldCount, 0);
                t.rowFlags_.push_back(FilmTable::kNumbered);
            } catch (...) {
                t.rowBase_.pop_back();
                t.fieldEnd_.resize(t.rowBase_.size() * FilmTable::kFieldCount);
                throw;
            }
            std::uint32_t* ends = t.fieldEnd_.data() + t.fieldEnd_.size() - FilmTable::kFieldCount;
            for (int f = 0; f < FilmTable::kFieldCount; ++f) {
                ReadLine();
                const std::size_t len = w_ - t.rowBase_.back();
                if (len > std::numeric_limits<std::uint32_t>::max()) {
                    // Keep the row consistent: the fields not read stay empty.
                    w_ = t.rowBase_.back() + (f ? ends[f - 1] : 0);
                    for (int g = f; g < FilmTable::kFieldCount; ++g) ends[g] = f ? ends[f - 1] : 0;
                    throw std::length_error("row too long");
                }
                ends[f] = static_cast<std::uint32_t>(len);
            }
            if (AtEnd()) return;
        }
    }

    void Finish() {
        auto& t = table_;
        if (t.rowBase_.empty()) t.AppendEmptyRows(1, true);
        t.textSize_ = w_;
        if (w_ == 0) {
            t.text_.reset();
        } else if (w_ < size_) {
            // The line ends squeezed out are given back.
            if (char* p = static_cast<char*>(std::realloc(t.text_.get(), w_))) {
                (void)t.text_.release();
                t.text_.reset(p);
            }
        }
    }

    FilmTable& table_;
    char* buf_;
    std::size_t size_;
    std::size_t p_ = 0;  // next byte to read
    std::size_t w_ = 0;  // end of the text kept so far
    std::size_t maskBlock_ = std::numeric_limits<std::size_t>::max();
    std::uint64_t mask_ = 0;
};

// Saving reads every film field once; for rows untouched since loading it
// takes them straight from the loaded text instead of through Cells(), whose
// checks and look-ups would cost more than the copying.
class FilmFileWriter {
  public:
    using Fields = std::array<std::string_view, FilmTable::kFieldCount>;

    // The six film fields of data row `row`; returns their total length.
    static std::size_t RowFields(const FilmTable& t, int row, Fields& out) {
        const std::size_t r = static_cast<std::size_t>(row - 1);
        if (t.rowFlags_[r] & FilmTable::kEdited) {
            std::size_t total = 0;
            for (int c = 1; c < FilmTable::kColCount; ++c) {
                out[static_cast<std::size_t>(c - 1)] = t.Cells(c, row);
                total += out[static_cast<std::size_t>(c - 1)].size();
            }
            return total;
        }
        const char* base = t.text_.get() + t.rowBase_[r];
        const std::uint32_t* ends = t.fieldEnd_.data() + r * FilmTable::kFieldCount;
        std::uint32_t begin = 0;
        for (std::size_t f = 0; f < out.size(); ++f) {
            out[f] = std::string_view(base + begin, ends[f] - begin);
            begin = ends[f];
        }
        return begin;
    }
};

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
    const std::filesystem::path p(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
    return _wfopen(p.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

struct MallocBuffer {
    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    ~MallocBuffer() { std::free(data); }
    void Reserve(std::size_t n) {
        if (n <= capacity) return;
        char* p = static_cast<char*>(std::realloc(data, n ? n : 1));
        if (!p) throw std::bad_alloc();
        data = p;
        capacity = n;
    }
    char* Release() {
        char* p = data;
        data = nullptr;
        capacity = size = 0;
        return p;
    }
};

// Reads the whole file. Returns false on a read error, with the bytes read
// until then in `buf`.
bool ReadAll(std::FILE* f, std::size_t sizeHint, MallocBuffer& buf) {
    std::setvbuf(f, nullptr, _IONBF, 0);  // one copy, straight into our buffer
    buf.Reserve(sizeHint + 1);
    for (;;) {
        if (buf.size == buf.capacity) buf.Reserve(buf.capacity + buf.capacity / 2 + 65536);
        const std::size_t got = std::fread(buf.data + buf.size, 1, buf.capacity - buf.size, f);
        buf.size += got;
        if (got == 0 || buf.size < buf.capacity) {
            if (std::ferror(f)) return false;
            if (std::feof(f)) return true;
        }
    }
}

}  // namespace

void LoadFilmBytes(std::string bytes, FilmTable& table) {
    MallocBuffer buf;
    buf.Reserve(bytes.size() + 1);
    std::memcpy(buf.data, bytes.data(), bytes.size());
    buf.size = bytes.size();
    bytes = std::string();
    const std::size_t size = buf.size;
    FilmFileLoader::Fill(table, buf.Release(), size);
}

bool LoadFilmFile(const std::string& path, FilmTable& table) {
    errno = 0;
    File f(OpenForReading(path));
    if (!f) throw InOutError(InOutError::CodeForOpenError(errno, path));
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ec)) throw InOutError(5);

    const std::uintmax_t hint = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    MallocBuffer buf;
    bool complete = true;
    try {
        complete = ReadAll(f.get(), ec ? 0 : static_cast<std::size_t>(hint), buf);
    } catch (const std::bad_alloc&) {
        complete = false;
    }
    f.reset();
    if (!complete) {
        // Only whole lines count from a read that broke off.
        std::size_t keep = buf.size;
        while (keep > 0 && buf.data[keep - 1] != '\n') --keep;
        buf.size = keep;
    }
    const std::size_t size = buf.size;
    try {
        FilmFileLoader::Fill(table, buf.Release(), size);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return complete;
}

namespace {

// Produces the file's bytes in pieces of about `chunk` bytes (more when one
// row is longer).
template <typename Sink>
void WriteFilmBytes(const FilmTable& table, std::size_t chunk, Sink&& sink) {
    // A plain buffer filled with memcpy: appending to a string checks and
    // grows its capacity twelve times a row.
    std::unique_ptr<char[]> buf(new char[chunk]);
    std::size_t capacity = chunk;
    std::size_t used = 0;
    FilmFileWriter::Fields fields;
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r) {
        const std::size_t need = FilmFileWriter::RowFields(table, r, fields) + 2 * fields.size();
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

}  // namespace

std::string FilmFileBytes(const FilmTable& table) {
    // Sized first, so that the string is never copied as it grows.
    std::size_t total = 0;
    FilmFileWriter::Fields fields;
    for (int r = 1; r < table.RowCount(); ++r) {
        total += FilmFileWriter::RowFields(table, r, fields) + 2 * fields.size();
    }
    std::string all;
    all.reserve(total);
    WriteFilmBytes(table, 1 << 20, [&](std::string_view piece) { all += piece; });
    return all;
}

namespace {

void SaveOrThrow(const std::string& path, const FilmTable& table) {
    // The new list goes to a temporary file beside the old one and replaces it
    // only once it is complete and on disk, so a failed save never damages it.
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw SaveError("cannot open " + path + ": " + file.errorString().toStdString());
    }
    WriteFilmBytes(table, 1 << 20, [&](std::string_view piece) {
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
