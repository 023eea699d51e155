// Properties every input of the film file loader must keep; shared by the
// libFuzzer target and the seed replay test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzcheck {

// Loads `data` as a whole film file and checks the loaded table against the
// line rules, an independent reading of them and a save/load round trip.
// Prints what went wrong and aborts on the first violation, so that both the
// fuzzer and a plain test run stop at the offending input.
void CheckFilmBytes(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzcheck
