// libFuzzer entry point for the film file loader.
#include <cstddef>
#include <cstdint>

#include "FilmFileCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzcheck::CheckFilmBytes(data, size);
    return 0;
}
