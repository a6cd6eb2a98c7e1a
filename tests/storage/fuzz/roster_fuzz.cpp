// libFuzzer entry: the CMake target quilvane_roster_fuzz (-DQUILVANE_FUZZ=ON, clang), run by
// tools/fuzz.sh.
#include "roster_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quilvane::checkRoundTrip(data, size);
  return 0;
}
