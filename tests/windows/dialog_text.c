/* Prints the texts of a top-level window's controls, one a line in UTF-8, so that the tests can
 * read what a dialog of mivo.exe says: xdotool sees only its title.
 * Usage: dialog_text.exe TITLE; status 1 when no window has that title. */
#include <windows.h>
#include <stdio.h>

static BOOL CALLBACK print_text(HWND control, LPARAM unused) {
  (void)unused;
  wchar_t text[2048];
  char utf8[8192];
  if (GetWindowTextW(control, text, 2048) > 0 &&
      WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL) > 0) {
    printf("%s\n", utf8);
  }
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HWND window = FindWindowW(NULL, argv[1]);
  if (!window) return 1;
  EnumChildWindows(window, print_text, 0);
  return 0;
}
