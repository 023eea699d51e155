#include "LineRules.h"

namespace testsupport {
namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';
constexpr char kEof = '\x1A';

class Reader {
  public:
    explicit Reader(std::string_view bytes) : b_(bytes) {}

    // Text up to an LF, a Ctrl+Z or the end, CRs dropped; then a Ctrl+Z is
    // consumed, and the rest of the physical line up to and over its LF,
    // stopping before a Ctrl+Z.
    std::string ReadLine() {
        std::string text;
        while (Left() && b_[p_] != kLf && b_[p_] != kEof) {
            if (b_[p_] != kCr) text += b_[p_];
            ++p_;
        }
        if (Left() && b_[p_] == kEof) ++p_;
        while (Left() && b_[p_] != kEof) {
            if (b_[p_++] == kLf) break;
        }
        return text;
    }

    bool Ended() const { return !Left() || b_[p_] == kEof; }

  private:
    bool Left() const { return p_ < b_.size(); }

    std::string_view b_;
    std::size_t p_ = 0;
};

}  // namespace

std::vector<Film> ReadByLineRules(std::string_view bytes) {
    Reader reader(bytes);
    std::vector<Film> films;
    do {
        Film film;
        for (auto& field : film) field = reader.ReadLine();
        films.push_back(std::move(film));
    } while (!reader.Ended());
    return films;
}

}  // namespace testsupport
