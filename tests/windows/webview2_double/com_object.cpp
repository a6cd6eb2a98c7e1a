#include "com_object.h"

#include <array>
#include <utility>

namespace quilvane::webview2_double {
namespace {

// The largest table the backend reaches (ICoreWebView2 and its settings) is
// well below this.
constexpr std::size_t kSlots = 192;

template <std::size_t Slot>
HRESULT STDMETHODCALLTYPE unanswered(void* self) {
  record({{"at", "unanswered"}, {"interface", static_cast<ComBase*>(self)->name}, {"slot", Slot}});
  return E_NOTIMPL;
}

template <std::size_t... Slot>
constexpr std::array<void*, kSlots> stubs(std::index_sequence<Slot...>) {
  return {reinterpret_cast<void*>(&unanswered<Slot>)...};
}

}  // namespace

void fillUnanswered(void** slots, std::size_t count) {
  static const std::array<void*, kSlots> all = stubs(std::make_index_sequence<kSlots>());
  for (std::size_t slot = 0; slot < count && slot < kSlots; ++slot) {
    if (!slots[slot]) slots[slot] = all[slot];
  }
}

}  // namespace quilvane::webview2_double
