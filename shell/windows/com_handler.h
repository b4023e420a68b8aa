// A WebView2 callback (an event handler or a completion handler: one Invoke method) made from a
// lambda, so each place the host listens reads as what it does.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <utility>

#include "shell/windows/com_object.h"

namespace mivo::shell::windows {

template <typename Interface, typename Function, typename... Args>
class ComHandler final : public ComObject<ComHandler<Interface, Function, Args...>, Interface> {
 public:
  explicit ComHandler(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  Function function_;
};

template <typename Interface, typename Function, typename Object, typename... Args>
Interface* makeComHandlerFor(Function function, HRESULT (STDMETHODCALLTYPE Object::*)(Args...)) {
  return new ComHandler<Interface, Function, Args...>(std::move(function));
}

template <typename Interface, typename Function>
Microsoft::WRL::ComPtr<Interface> makeComHandler(Function function) {
  Microsoft::WRL::ComPtr<Interface> handler;
  handler.Attach(makeComHandlerFor<Interface>(std::move(function), &Interface::Invoke));
  return handler;
}

}  // namespace mivo::shell::windows
