// The IUnknown part of the COM objects the host hands to WebView2: one interface beside IUnknown,
// and a reference count that may be touched from the runtime's threads.
#pragma once

#include <windows.h>

#include <atomic>

namespace mivo::shell::windows {

// Derived is the final class (deleted through it, so the interface needs no virtual destructor).
template <typename Derived, typename Interface>
class ComObject : public Interface {
 public:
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
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  std::atomic<ULONG> references_{1};
};

}  // namespace mivo::shell::windows
