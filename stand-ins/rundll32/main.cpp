// Stand-in for rundll32: records the call (for the browser opener, the link)
// instead of running anything.
#include "../zapis.h"

int wmain(int argc, wchar_t **argv) {
  zapis::дописать(L"rundll32.jsonl", {{"args", zapis::аргументы(argc, argv)}});
  return zapis::ответить(L"rundll32");
}
