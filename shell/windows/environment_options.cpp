#include "shell/windows/environment_options.h"

#include <objbase.h>

#include <cstring>
#include <string>

#include "shell/app_identity.h"
#include "shell/windows/com_object.h"
#include "shell/windows/oldest_runtime.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {
namespace {

using webview2::ICoreWebView2EnvironmentOptions;

// The app identity's browser arguments, joined by blanks as one command-line string.
std::wstring additionalBrowserArguments() {
  std::string joined;
  for (const std::string_view argument : kBrowserArguments) {
    if (!joined.empty()) joined += ' ';
    joined += argument;
  }
  return wideFromUtf8(joined);
}

HRESULT copyForCaller(const std::wstring& text, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*out) return E_OUTOFMEMORY;
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copyForCaller(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    arguments_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copyForCaller(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copyForCaller(targetVersion_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    targetVersion_ = value ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (!allow) return E_POINTER;
    *allow = allowSingleSignOn_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    allowSingleSignOn_ = allow;
    return S_OK;
  }

 private:
  std::wstring arguments_ = additionalBrowserArguments();
  std::wstring language_;  // empty: the runtime's own
  // The runtime reads the SDK the host was written against from this, and raises its events as
  // that SDK knows them.
  std::wstring targetVersion_ = wideFromUtf8(dottedVersion(kOldestRuntime));
  BOOL allowSingleSignOn_ = FALSE;
};

}  // namespace

Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions() {
  Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions());
  return options;
}

}  // namespace mivo::shell::windows
