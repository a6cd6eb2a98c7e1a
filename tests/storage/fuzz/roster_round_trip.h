#pragma once
// The property the decoder fuzzer checks, shared by the fuzzer and the corpus
// replay: any bytes give a document or a decoding error, and a decoded document
// survives writing and reading again unchanged. A violation aborts.
#include <cstddef>
#include <cstdint>

namespace quilvane {

void checkRoundTrip(const std::uint8_t* data, std::size_t size);

}  // namespace quilvane
