#include "event_args.h"

namespace quilvane::webview2_double {

Response* makeResponse() {
  return made<Response>(
      "ICoreWebView2WebResourceResponse", +[](ICoreWebView2WebResourceResponseVtbl& t) {
        t.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* out) {
          *out = Response::of(self)->status;
          return S_OK;
        };
      });
}

RequestArgs* makeRequestArgs(const std::string& uri) {
  Request* request = made<Request>(
      "ICoreWebView2WebResourceRequest", +[](ICoreWebView2WebResourceRequestVtbl& t) {
        t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* out) {
          enter("WebResourceRequest.get_Uri");
          *out = taskString(Request::of(self)->uri);
          return S_OK;
        };
        t.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* out) {
          *out = taskString("GET");
          return S_OK;
        };
      });
  request->uri = uri;
  RequestArgs* args = made<RequestArgs>(
      "ICoreWebView2WebResourceRequestedEventArgs",
      +[](ICoreWebView2WebResourceRequestedEventArgsVtbl& t) {
        t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                           ICoreWebView2WebResourceRequest** out) {
          enter("WebResourceRequestedEventArgs.get_Request");
          Request* request = RequestArgs::of(self)->request;
          Request::addRef(request);
          *out = request->as<ICoreWebView2WebResourceRequest>();
          return S_OK;
        };
        t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                            ICoreWebView2WebResourceResponse* response) {
          enter("WebResourceRequestedEventArgs.put_Response");
          RequestArgs* args = RequestArgs::of(self);
          if (args->response) Response::release(args->response);
          args->response = Response::of(response);
          Response::addRef(args->response);
          return S_OK;
        };
        t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs*,
                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) {
          *out = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
          return S_OK;
        };
      });
  args->request = request;
  return args;
}

MessageArgs* makeMessageArgs(const std::string& source, const std::string& text) {
  MessageArgs* args = made<MessageArgs>(
      "ICoreWebView2WebMessageReceivedEventArgs",
      +[](ICoreWebView2WebMessageReceivedEventArgsVtbl& t) {
        t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
          enter("WebMessageReceivedEventArgs.get_Source");
          *out = taskString(MessageArgs::of(self)->source);
          return S_OK;
        };
        t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self,
                                        LPWSTR* out) {
          enter("WebMessageReceivedEventArgs.TryGetWebMessageAsString");
          *out = taskString(MessageArgs::of(self)->text);
          return S_OK;
        };
        t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
          *out = taskString(nlohmann::json(MessageArgs::of(self)->text).dump());
          return S_OK;
        };
      });
  args->source = source;
  args->text = text;
  return args;
}

NavigationArgs* makeNavigationArgs(const std::string& uri, std::uint64_t id) {
  NavigationArgs* args = made<NavigationArgs>(
      "ICoreWebView2NavigationStartingEventArgs",
      +[](ICoreWebView2NavigationStartingEventArgsVtbl& t) {
        t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) {
          enter("NavigationStartingEventArgs.get_Uri");
          *out = taskString(NavigationArgs::of(self)->uri);
          return S_OK;
        };
        t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
          enter("NavigationStartingEventArgs.put_Cancel");
          NavigationArgs::of(self)->cancel = cancel;
          return S_OK;
        };
        t.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) {
          *out = NavigationArgs::of(self)->cancel;
          return S_OK;
        };
        t.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self, UINT64* out) {
          *out = NavigationArgs::of(self)->id;
          return S_OK;
        };
        t.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* out) {
          *out = FALSE;
          return S_OK;
        };
      });
  args->uri = uri;
  args->id = id;
  return args;
}

CompletedArgs* makeCompletedArgs(std::uint64_t id) {
  CompletedArgs* args = made<CompletedArgs>(
      "ICoreWebView2NavigationCompletedEventArgs",
      +[](ICoreWebView2NavigationCompletedEventArgsVtbl& t) {
        t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs*, BOOL* out) {
          *out = TRUE;
          return S_OK;
        };
        t.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self, UINT64* out) {
          *out = CompletedArgs::of(self)->id;
          return S_OK;
        };
      });
  args->id = id;
  return args;
}

NewWindowArgs* makeNewWindowArgs(const std::string& uri) {
  NewWindowArgs* args = made<NewWindowArgs>(
      "ICoreWebView2NewWindowRequestedEventArgs",
      +[](ICoreWebView2NewWindowRequestedEventArgsVtbl& t) {
        t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) {
          *out = taskString(NewWindowArgs::of(self)->uri);
          return S_OK;
        };
        t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
          enter("NewWindowRequestedEventArgs.put_Handled");
          NewWindowArgs::of(self)->handled = handled;
          return S_OK;
        };
        t.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2*) {
          NewWindowArgs::of(self)->newWindowSet = true;
          return S_OK;
        };
      });
  args->uri = uri;
  return args;
}

PermissionArgs* makePermissionArgs(int kind, const std::string& uri) {
  PermissionArgs* args = made<PermissionArgs>(
      "ICoreWebView2PermissionRequestedEventArgs",
      +[](ICoreWebView2PermissionRequestedEventArgsVtbl& t) {
        t.get_Uri = [](ICoreWebView2PermissionRequestedEventArgs* self, LPWSTR* out) {
          *out = taskString(PermissionArgs::of(self)->uri);
          return S_OK;
        };
        t.get_PermissionKind = [](ICoreWebView2PermissionRequestedEventArgs* self,
                                  COREWEBVIEW2_PERMISSION_KIND* out) {
          *out = PermissionArgs::of(self)->kind;
          return S_OK;
        };
        t.put_State = [](ICoreWebView2PermissionRequestedEventArgs* self,
                         COREWEBVIEW2_PERMISSION_STATE state) {
          enter("PermissionRequestedEventArgs.put_State");
          PermissionArgs::of(self)->state = state;
          return S_OK;
        };
      });
  args->uri = uri;
  args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(kind);
  return args;
}

FailedArgs* makeFailedArgs(int kind) {
  FailedArgs* args = made<FailedArgs>(
      "ICoreWebView2ProcessFailedEventArgs", +[](ICoreWebView2ProcessFailedEventArgsVtbl& t) {
        t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                     COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
          *out = FailedArgs::of(self)->kind;
          return S_OK;
        };
      });
  args->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
  return args;
}

}  // namespace quilvane::webview2_double
