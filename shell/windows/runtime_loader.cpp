#include "shell/windows/runtime_loader.h"

#include <winver.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/diagnostic_log.h"
#include "shell/windows/oldest_runtime.h"
#include "shell/windows/wide_text.h"

namespace mivo::shell::windows {
namespace {

constexpr wchar_t kFolderOverrideVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
// The WebView2 Runtime's channel, as EdgeUpdate files it.
constexpr wchar_t kRuntimeClientState[] =
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kEngineInFolder[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
constexpr char kCreateEnvironmentName[] = "CreateWebViewEnvironmentWithOptionsInternal";

std::optional<std::wstring> environmentVariable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size <= 1) return std::nullopt;  // unset or empty
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

std::optional<std::filesystem::path> registeredFolder(HKEY root, REGSAM view) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kRuntimeClientState, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::array<wchar_t, MAX_PATH * 2> folder{};
  DWORD bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t)) - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status =
      RegQueryValueExW(key, L"EBWebView", nullptr, &type, reinterpret_cast<BYTE*>(folder.data()), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || folder[0] == L'\0') {
    return std::nullopt;
  }
  return std::filesystem::path(folder.data());
}

// EdgeUpdate is a 32-bit program: its per-machine keys live in the 32-bit view of the registry.
std::vector<std::filesystem::path> installedRuntimeFolders() {
  std::vector<std::filesystem::path> folders;
  for (const auto& [root, view] : {std::pair{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, std::pair{HKEY_CURRENT_USER, 0}}) {
    if (auto folder = registeredFolder(root, static_cast<REGSAM>(view))) folders.push_back(std::move(*folder));
  }
  return folders;
}

std::array<unsigned long, 4> versionOf(const std::filesystem::path& folder) {
  std::array<unsigned long, 4> parts{};
  const std::wstring name = folder.filename().wstring();
  const wchar_t* cursor = name.c_str();
  for (unsigned long& part : parts) {
    wchar_t* end = nullptr;
    part = std::wcstoul(cursor, &end, 10);
    if (end == cursor || *end != L'.') break;
    cursor = end + 1;
  }
  return parts;
}

// The version is the folder's own name, as "120.0.2210.91".
std::vector<std::filesystem::path> newestFirst(std::vector<std::filesystem::path> installedFolders) {
  std::stable_sort(installedFolders.begin(), installedFolders.end(),
                   [](const auto& a, const auto& b) { return versionOf(a) > versionOf(b); });
  return installedFolders;
}

struct RuntimeCandidate {
  std::filesystem::path folder;
  int runtimeType;
};

std::filesystem::path executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// The override, when set, is the only folder tried; a relative one is read from the executable's
// folder, not from wherever the program was started.
std::vector<RuntimeCandidate> runtimeCandidates() {
  if (const auto folderOverride = environmentVariable(kFolderOverrideVariable)) {
    const std::filesystem::path folder(*folderOverride);
    return {{folder.is_relative() ? executableFolder() / folder : folder, 1}};
  }
  std::vector<RuntimeCandidate> candidates;
  for (const std::filesystem::path& folder : newestFirst(installedRuntimeFolders())) candidates.push_back({folder, 0});
  return candidates;
}

// The engine's file version is the runtime's version, wherever its folder is and whatever it is
// named. An engine without one cannot be vouched for.
std::optional<RuntimeVersion> engineVersion(const std::filesystem::path& engine) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(engine.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<std::byte> block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(engine.c_str(), 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    return std::nullopt;
  }
  return RuntimeVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                        LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace

std::optional<WebViewRuntime> loadWebViewRuntime() {
  for (const RuntimeCandidate& candidate : runtimeCandidates()) {
    const std::filesystem::path engine = candidate.folder / kEngineInFolder;
    const std::string engineName = utf8FromWide(engine.wstring());
    // An older runtime lacks what the host calls: for the user it is as good as missing.
    const std::optional<RuntimeVersion> version = engineVersion(engine);
    if (!version || *version < kOldestRuntime) {
      diagnosticLog("runtime " + engineName +
                    (version ? " of version " + dottedVersion(*version) : " without a version") +
                    " passed over: the oldest usable is " + dottedVersion(kOldestRuntime));
      continue;
    }
    // The engine's own dependencies sit beside it, not beside mivo.exe.
    HMODULE module = LoadLibraryExW(engine.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) continue;
    const FARPROC address = GetProcAddress(module, kCreateEnvironmentName);
    if (!address) {
      FreeLibrary(module);
      continue;
    }
    diagnosticLog("runtime " + engineName + " of version " + dottedVersion(*version));
    // Stays loaded for the life of the process: the environment's objects live in it.
    return WebViewRuntime{candidate.runtimeType,
                          reinterpret_cast<CreateEnvironmentExport>(reinterpret_cast<void*>(address))};
  }
  return std::nullopt;
}

}  // namespace mivo::shell::windows
