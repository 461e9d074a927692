// Stand-in for msiexec: records each run (its arguments, and whether the
// package named after "/i" could be changed while it ran) and, when the
// record directory holds "msiexec.stavit", installs the WireGuard stand-in
// kept in C:\zelk-stand-ins as a package would: into the directory that file
// names, else into WireGuard's folder under Program Files (Wine sets
// ProgramFiles anew in every process, so a test cannot move it for us).
#include "../zapis.h"

namespace {

nlohmann::json пакет(const wchar_t *путь) {
  nlohmann::json о = {{"est", false}};
  const HANDLE чтение = CreateFileW(путь, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (чтение == INVALID_HANDLE_VALUE) return о;
  LARGE_INTEGER размер{};
  GetFileSizeEx(чтение, &размер);
  CloseHandle(чтение);
  о["est"] = true;
  о["razmer"] = размер.QuadPart;
  // The installer holds the package for reading only: a writer is refused.
  const HANDLE запись = CreateFileW(путь, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  о["izmenyaemyy"] = запись != INVALID_HANDLE_VALUE;
  if (запись != INVALID_HANDLE_VALUE) CloseHandle(запись);
  return о;
}

bool поставитьWireGuard(const std::string &указание) {
  const std::u16string у = osnova::ВUTF16(osnova::Обрезать(указание));
  std::wstring куда(у.begin(), у.end());
  if (куда.empty()) {
    wchar_t каталог[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"ProgramFiles", каталог, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return false;
    куда = std::wstring(каталог) + L"\\WireGuard";
  }
  CreateDirectoryW(куда.c_str(), nullptr);
  return CopyFileW(L"C:\\zelk-stand-ins\\wireguard.exe", (куда + L"\\wireguard.exe").c_str(),
                   FALSE) != 0;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  nlohmann::json запись = {{"args", zapis::аргументы(argc, argv)}};
  for (int i = 1; i + 1 < argc; ++i)
    if (_wcsicmp(argv[i], L"/i") == 0) запись["paket"] = пакет(argv[i + 1]);
  const int код = zapis::ответить(L"msiexec");
  std::string указание;
  if (код == 0 && zapis::прочесть(L"msiexec.stavit", указание))
    запись["postavlen"] = поставитьWireGuard(указание);
  zapis::дописать(L"msiexec.jsonl", запись);
  return код;
}
