#pragma once
// The event arguments and the page request's objects, as the view hands
// them to the backend's handlers; each records what the backend set on it.
#include <string>

#include "com_object.h"

namespace quilvane::webview2_double {

struct Response : Com<Response> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2WebResourceResponse};
  std::string body;
  int status = 0;
  std::string reason;
  std::string headers;
};

struct Request : Com<Request> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2WebResourceRequest};
  std::string uri;
};

struct RequestArgs : Com<RequestArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2WebResourceRequestedEventArgs};
  Request* request = nullptr;
  Response* response = nullptr;
  ~RequestArgs() {
    if (request) Request::release(request);
    if (response) Response::release(response);
  }
};

struct MessageArgs : Com<MessageArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2WebMessageReceivedEventArgs};
  std::string source;
  std::string text;
};

struct NavigationArgs : Com<NavigationArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2NavigationStartingEventArgs};
  std::string uri;
  std::uint64_t id = 0;
  BOOL cancel = FALSE;
};

struct CompletedArgs : Com<CompletedArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2NavigationCompletedEventArgs};
  std::uint64_t id = 0;
};

struct NewWindowArgs : Com<NewWindowArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2NewWindowRequestedEventArgs};
  std::string uri;
  BOOL handled = FALSE;
  bool newWindowSet = false;
};

struct PermissionArgs : Com<PermissionArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2PermissionRequestedEventArgs};
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind{};
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct FailedArgs : Com<FailedArgs> {
  static inline const IID* const kInterfaces[] = {&IID_ICoreWebView2ProcessFailedEventArgs};
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

// A new object of T with the function table `fill` makes.
template <class T, class Table>
T* made(const char* name, void (*fill)(Table&)) {
  T* object = new T();
  object->table = T::template functions<Table>(fill);
  object->name = name;
  return object;
}

Response* makeResponse();
RequestArgs* makeRequestArgs(const std::string& uri);
MessageArgs* makeMessageArgs(const std::string& source, const std::string& text);
NavigationArgs* makeNavigationArgs(const std::string& uri, std::uint64_t id);
CompletedArgs* makeCompletedArgs(std::uint64_t id);
NewWindowArgs* makeNewWindowArgs(const std::string& uri);
PermissionArgs* makePermissionArgs(int kind, const std::string& uri);
FailedArgs* makeFailedArgs(int kind);

}  // namespace quilvane::webview2_double
