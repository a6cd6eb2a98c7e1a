#pragma once
// COM objects written against the SDK's C declarations: each object starts
// with its function table, as COM lays it out, and fills in the calls the
// backend makes. Every other slot answers E_NOTIMPL and is recorded, so a
// call the double does not play is seen rather than crashing.
#include <atomic>

#include "double.h"

namespace quilvane::webview2_double {

struct ComBase {
  const void* table;
  std::atomic<ULONG> references{1};
  const char* name;
};

// Fills the empty slots of a function table with recording stubs.
void fillUnanswered(void** slots, std::size_t count);

template <class T>
struct Com : ComBase {
  // What the function tables hold: `self` is the object as COM sees it.
  static HRESULT STDMETHODCALLTYPE comQueryInterface(void* self, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* each : T::kInterfaces) known = known || IsEqualIID(iid, *each);
    if (!known) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = self;
    comAddRef(self);
    return S_OK;
  }
  static ULONG STDMETHODCALLTYPE comAddRef(void* self) {
    return ++static_cast<ComBase*>(self)->references;
  }
  static ULONG STDMETHODCALLTYPE comRelease(void* self) {
    auto* object = static_cast<T*>(static_cast<ComBase*>(self));
    const ULONG left = --object->references;
    if (left == 0) delete object;
    return left;
  }
  // The same from the double's own code.
  static ULONG addRef(T* object) { return comAddRef(static_cast<ComBase*>(object)); }
  static ULONG release(T* object) { return comRelease(static_cast<ComBase*>(object)); }

  // The table for T: IUnknown's three, then what `fill` sets, then stubs.
  template <class Table>
  static const Table* functions(void (*fill)(Table&)) {
    static const Table made = [fill] {
      Table t{};
      t.QueryInterface = reinterpret_cast<decltype(t.QueryInterface)>(&comQueryInterface);
      t.AddRef = reinterpret_cast<decltype(t.AddRef)>(&comAddRef);
      t.Release = reinterpret_cast<decltype(t.Release)>(&comRelease);
      fill(t);
      fillUnanswered(reinterpret_cast<void**>(&t), sizeof t / sizeof(void*));
      return t;
    }();
    return &made;
  }

  template <class Interface>
  Interface* as() {
    return reinterpret_cast<Interface*>(static_cast<ComBase*>(this));
  }
  template <class Interface>
  static T* of(Interface* self) {
    return static_cast<T*>(reinterpret_cast<ComBase*>(self));
  }
};

// A handler the backend gave: kept with a reference, called as COM calls it.
template <class Handler>
class Handlers {
 public:
  ~Handlers() { clear(); }
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (!handler) return E_INVALIDARG;
    handler->lpVtbl->AddRef(handler);
    all_.push_back(handler);
    if (token) token->value = static_cast<std::int64_t>(all_.size());
    return S_OK;
  }
  template <class... Args>
  void invoke(Args... args) {
    const std::vector<Handler*> now = all_;
    for (Handler* each : now) each->lpVtbl->Invoke(each, args...);
  }
  void clear() {
    for (Handler* each : all_) each->lpVtbl->Release(each);
    all_.clear();
  }

 private:
  std::vector<Handler*> all_;
};

}  // namespace quilvane::webview2_double
