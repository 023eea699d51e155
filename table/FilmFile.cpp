#include "FilmFile.h"

#include <QSaveFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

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

    FilmFileLoader(FilmTable& table, char* buf, std::size_t size)
        : table_(table), buf_(buf), size_(size) {}

    std::size_t Find(char ch, std::size_t from) const {
        const void* hit = std::memchr(buf_ + from, ch, size_ - from);
        return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - buf_) : size_;
    }

    // The next LF and Ctrl+Z at or after p_ are remembered, so that each byte
    // is searched once however the two alternate.
    std::size_t NextLf() {
        if (nextLf_ < p_ || nextLf_ == kUnknown) nextLf_ = Find(kLf, p_);
        return nextLf_;
    }
    std::size_t NextEof() {
        if (nextEof_ < p_ || nextEof_ == kUnknown) nextEof_ = Find(kEof, p_);
        return nextEof_;
    }

    bool AtEnd() const { return p_ >= size_ || buf_[p_] == kEof; }

    // Reads one line: its text, with every CR dropped, up to an LF, a Ctrl+Z
    // or the end. A Ctrl+Z is consumed and the rest of its physical line
    // skipped; an LF is consumed. The skip stops short of a second Ctrl+Z, so
    // that the end-of-file test after the line still sees it.
    void ReadLine() {
        const std::size_t stop = std::min(NextLf(), NextEof());
        while (p_ < stop) {
            const void* cr = std::memchr(buf_ + p_, kCr, stop - p_);
            const std::size_t end =
                cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - buf_) : stop;
            if (w_ != p_) std::memmove(buf_ + w_, buf_ + p_, end - p_);
            w_ += end - p_;
            p_ = cr ? end + 1 : stop;
        }
        if (p_ >= size_) return;
        if (buf_[p_] == kEof) {
            ++p_;
            p_ = std::min(NextLf(), NextEof());
            if (p_ < size_ && buf_[p_] == kLf) ++p_;
        } else {
            ++p_;  // the LF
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

    static constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();

    FilmTable& table_;
    char* buf_;
    std::size_t size_;
    std::size_t p_ = 0;  // next byte to read
    std::size_t w_ = 0;  // end of the text kept so far
    std::size_t nextLf_ = kUnknown;
    std::size_t nextEof_ = kUnknown;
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

// Produces the file's bytes in pieces of about `chunk` bytes.
template <typename Sink>
void WriteFilmBytes(const FilmTable& table, std::size_t chunk, Sink&& sink) {
    std::string out;
    out.reserve(chunk + 4096);
    const int rows = table.RowCount();
    for (int r = 1; r < rows; ++r) {
        for (int c = 1; c < FilmTable::kColCount; ++c) {
            out += table.Cells(c, r);
            out += "\r\n";
        }
        if (out.size() >= chunk) {
            sink(out);
            out.clear();
        }
    }
    if (!out.empty()) sink(out);
}

}  // namespace

std::string FilmFileBytes(const FilmTable& table) {
    std::string all;
    WriteFilmBytes(table, 1 << 20, [&](const std::string& piece) { all += piece; });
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
    WriteFilmBytes(table, 1 << 20, [&](const std::string& piece) {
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
