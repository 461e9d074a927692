// Stand-in for an older helper service: no pipe, only the file channel. It
// watches ROOT\sluzhba\zadanie.json and answers every task with a label it
// has not answered yet.
//
//   staryy-pomoshchnik ROOT [--raz N] [--mesto otvet|sluzhba] [--oshibka TEXT]
//                           [--zaderzhka MS] [--metka LABEL]
//
// Per task: appends {"zadanie": the task file's text, "konfig": the text of
// ROOT\sluzhba\zelk.conf for "podnyat", else null} to ROOT\staryy.jsonl,
// waits MS milliseconds, then writes {"metka": the task's label or LABEL,
// "oshibka": TEXT or "", "vremya": now} to otvet.json in ROOT\otvet (the
// default) or ROOT\sluzhba. Ends with 0 after N tasks (1 by default), with 1
// after 60 s. The event "zelk-staryy-pomoshchnik-PID" is set once it watches,
// so that a test can time its call from there.
#include "../zapis.h"

#include <ctime>

namespace {

struct Настройки {
  std::wstring корень;
  int раз = 1;
  std::wstring место = L"otvet";
  std::string ошибка;
  DWORD задержка = 0;
  std::string метка;
};

bool разобрать(int argc, wchar_t **argv, Настройки &н) {
  if (argc < 2) return false;
  н.корень = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::wstring ключ = argv[i];
    const wchar_t *значение = argv[i + 1];
    if (ключ == L"--raz")
      н.раз = _wtoi(значение);
    else if (ключ == L"--mesto")
      н.место = значение;
    else if (ключ == L"--oshibka")
      н.ошибка = zapis::узк(значение);
    else if (ключ == L"--zaderzhka")
      н.задержка = static_cast<DWORD>(_wtoi(значение));
    else if (ключ == L"--metka")
      н.метка = zapis::узк(значение);
    else
      return false;
  }
  return argc % 2 == 0 && (н.место == L"otvet" || н.место == L"sluzhba");
}

// Shared for everything: the client may be writing or deleting meanwhile; a
// half-written file simply fails to parse and is read again later.
bool прочесть(const std::wstring &путь, std::string &текст) {
  const HANDLE h = CreateFileW(путь.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  char буфер[4096];
  DWORD n = 0;
  while (ReadFile(h, буфер, sizeof буфер, &n, nullptr) && n > 0) текст.append(буфер, n);
  CloseHandle(h);
  return true;
}

void записать(const std::wstring &путь, const std::string &текст, DWORD как) {
  const HANDLE h =
      CreateFileW(путь.c_str(), как == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, как, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, текст.data(), static_cast<DWORD>(текст.size()), &n, nullptr);
  CloseHandle(h);
}

} // namespace

int wmain(int argc, wchar_t **argv) {
  Настройки н;
  if (!разобрать(argc, argv, н)) {
    fwprintf(stderr, L"usage: staryy-pomoshchnik ROOT [--raz N] [--mesto otvet|sluzhba] "
                     L"[--oshibka TEXT] [--zaderzhka MS] [--metka LABEL]\n");
    return 2;
  }
  const std::wstring служба = н.корень + L"\\sluzhba";
  const std::wstring событие = L"zelk-staryy-pomoshchnik-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE готов = CreateEventW(nullptr, TRUE, FALSE, событие.c_str());
  if (готов) SetEvent(готов);

  std::string последняя;
  int сделано = 0;
  for (const ULONGLONG конец = GetTickCount64() + 60000; GetTickCount64() < конец;) {
    Sleep(50);
    std::string текст;
    if (!прочесть(служба + L"\\zadanie.json", текст)) continue;
    const nlohmann::json задание = nlohmann::json::parse(текст, nullptr, false);
    if (!задание.is_object() || !задание.contains("metka") || !задание["metka"].is_string())
      continue;
    const std::string метка = задание["metka"];
    if (метка == последняя) continue;
    последняя = метка;

    nlohmann::json запись = {{"zadanie", текст}, {"konfig", nullptr}};
    std::string конфиг;
    if (задание.value("deystvie", "") == "podnyat" && прочесть(служба + L"\\zelk.conf", конфиг))
      запись["konfig"] = конфиг;
    записать(н.корень + L"\\staryy.jsonl",
             запись.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
             OPEN_ALWAYS);
    Sleep(н.задержка);
    const nlohmann::json ответ = {{"metka", н.метка.empty() ? метка : н.метка},
                                  {"oshibka", н.ошибка},
                                  {"vremya", static_cast<std::int64_t>(std::time(nullptr))}};
    записать(н.корень + L"\\" + н.место + L"\\otvet.json", ответ.dump(), CREATE_ALWAYS);
    if (++сделано >= н.раз) return 0;
  }
  return 1;
}
