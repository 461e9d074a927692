// The floor for the start-up figure that counts what zelk.exe must pay anyway:
// a static program that prints one line and imports the same system DLLs
// (bench/run compares the two import lists). The calls never run; they only
// make the loader bring the DLLs in.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main(int argc, char **) {
  std::puts("ZELK для компьютера 7.4");
  if (argc > 1000) {
    RegCloseKey(nullptr);
    int n = 0;
    CommandLineToArgvW(GetCommandLineW(), &n);
    MessageBoxW(nullptr, L"", L"", 0);
    WSAGetLastError();
  }
  return 0;
}
