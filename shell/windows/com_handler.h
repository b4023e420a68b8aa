// A WebView2 callback (an event handler or a completion handler: one Invoke method) made from a
// lambda, so each place the host listens reads as what it does.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace mivo::shell::windows {

template <typename Interface, typename Function, typename... Args>
class ComHandler final : public Interface {
 public:
  explicit ComHandler(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
    if (!object) return E_POINTER;
    if (requested == __uuidof(IUnknown) || requested == Interface::iid) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::atomic<ULONG> references_{1};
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
