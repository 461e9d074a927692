// Stand-in for PowerShell: records each invocation as one JSON line and answers
// as the files in the record directory tell it. The signature query has files
// of its own ("podpis.out", "podpis.err", "podpis.exit"); unsigned by default.
// The query of an MSI package's version answers from "versiya.out" and
// "versiya.exit": nothing by default, as Wine's own PowerShell.
#include "../zapis.h"

int wmain(int argc, wchar_t **argv) {
  nlohmann::json запись = {{"args", zapis::аргументы(argc, argv)}, {"script", ""}};
  for (int i = 1; i + 1 < argc; ++i)
    if (_wcsicmp(argv[i], L"-Command") == 0) запись["script"] = zapis::узк(argv[i + 1]);
  zapis::дописать(L"powershell.jsonl", запись);
  const std::string скрипт = запись["script"];
  if (скрипт.find("WindowsInstaller.Installer") != std::string::npos)
    return zapis::ответить(L"versiya");
  if (скрипт.find("Get-AuthenticodeSignature") == std::string::npos)
    return zapis::ответить(L"powershell");
  std::string ошибки;
  if (zapis::прочесть(L"podpis.err", ошибки)) {
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), ошибки.data(), static_cast<DWORD>(ошибки.size()), &n,
              nullptr);
  }
  std::string вывод;
  if (!zapis::прочесть(L"podpis.out", вывод)) {
    const char неподписан[] = "NotSigned\r\n\r\n\r\n";
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), неподписан, sizeof неподписан - 1, &n, nullptr);
  }
  return zapis::ответить(L"podpis");
}
