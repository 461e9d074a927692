// Stand-in for the power manager's word to programs around a sleep: sends
// every top-level window WM_POWERBROADCAST, "suspend" before and "resume"
// after, as Windows does. The simulated day freezes the session's processes
// in between.
#include <windows.h>

#include <string_view>

int wmain(int argc, wchar_t **argv) {
  if (argc < 2) return 2;
  const std::wstring_view что = argv[1];
  WPARAM событие;
  if (что == L"suspend")
    событие = PBT_APMSUSPEND;
  else if (что == L"resume")
    событие = PBT_APMRESUMEAUTOMATIC;
  else
    return 2;
  DWORD_PTR ответ = 0;
  return SendMessageTimeoutW(HWND_BROADCAST, WM_POWERBROADCAST, событие, 0, SMTO_ABORTIFHUNG, 5000,
                             &ответ)
             ? 0
             : 1;
}
