#pragma once
// COM glue for the WebView2 backend: callback objects from lambdas, and every
// failed HRESULT turned into an error text of ours.
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "WebView2Uuids.h"
#include "result.h"
#include "win32.h"

namespace quilvane::shell::webview2 {

using Microsoft::WRL::ComPtr;

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view wide);

// "<what> failed: <the system's text> (0x8007....)".
std::string failureText(std::string_view what, HRESULT result);
inline Status check(HRESULT result, std::string_view what) {
  if (SUCCEEDED(result)) return success();
  return fail(failureText(what, result));
}

// For calls whose failure leaves nothing to answer (placing the view, moving
// focus): the text goes to standard error, so it is never dropped unseen.
void report(HRESULT result, std::string_view what);

// A COM string the callee allocated (CoTaskMemAlloc), as UTF-8; freed here.
std::string takeString(LPWSTR text);

// One WebView2 handler interface implemented by a lambda. WebView2 keeps its
// own references; the object deletes itself when the last one goes.
template <class Interface, class... Args>
class Callback final : public Interface {
 public:
  explicit Callback(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(Interface))) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_(args...); }

 private:
  std::function<HRESULT(Args...)> body_;
  std::atomic<ULONG> references_{1};
};

template <class Interface, class... Args, class Body>
ComPtr<Interface> makeCallback(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...), Body body) {
  ComPtr<Interface> object;
  object.Attach(new Callback<Interface, Args...>(std::function<HRESULT(Args...)>(std::move(body))));
  return object;
}

// callback<ICoreWebView2XxxHandler>([](...) { ...; return S_OK; })
template <class Interface, class Body>
ComPtr<Interface> callback(Body body) {
  return makeCallback<Interface>(&Interface::Invoke, std::move(body));
}

}  // namespace quilvane::shell::webview2
