// Text between the shell's UTF-8 and the UTF-16 that Windows and WebView2 speak.
#pragma once

#include <string>
#include <string_view>

namespace mivo::shell::windows {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// Takes a string that a COM method allocated for its caller, and frees it.
std::string takeCoTaskString(wchar_t* text);

}  // namespace mivo::shell::windows
