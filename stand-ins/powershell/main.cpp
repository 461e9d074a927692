// Stand-in for PowerShell: records each invocation as one JSON line and answers
// as the files in the record directory tell it.
#include "../zapis.h"

int wmain(int argc, wchar_t **argv) {
  nlohmann::json запись = {{"args", zapis::аргументы(argc, argv)}, {"script", ""}};
  for (int i = 1; i + 1 < argc; ++i)
    if (_wcsicmp(argv[i], L"-Command") == 0) запись["script"] = zapis::узк(argv[i + 1]);
  zapis::дописать(L"powershell.jsonl", запись);
  return zapis::ответить(L"powershell");
}
