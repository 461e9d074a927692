// Stand-in for a broken release: a program that ends at start with status 3,
// as a tray that crashes before its menu is up. It carries the program's
// version block, so that an offer can name it as any version. With "ждать"
// it keeps running instead: a program file in use, for the rollback's tests.
#include <windows.h>

#include <string_view>

extern "C" {
[[gnu::used]] const volatile char zelk_versiya_blok[32] = "ZELK-VERSIYA:0.0";
}

int wmain(int argc, wchar_t **argv) {
  if (argc > 1 && std::wstring_view(argv[1]) == L"ждать") {
    Sleep(10 * 60 * 1000);
    return 0;
  }
  return 3;
}
