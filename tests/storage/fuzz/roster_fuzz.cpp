// libFuzzer entry: built by tools/fuzz.sh with clang's -fsanitize=fuzzer,address.
#include "roster_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quilvane::checkRoundTrip(data, size);
  return 0;
}
