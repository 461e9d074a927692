#include "admin.h"

#include <windows.h>
#include <shellapi.h>

#include "komstroka/komstroka.h"
#include "telemetry.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

const Ошибка нужноСогласие = Ошибка::Особая("нужно согласие: нажмите «Подключить»");

Итог<int> запуститьСПравами(const std::string &программа,
                            const std::vector<std::string> &аргументы) {
  if (protsess::безПодсказок.load() > 0) {
    лог("UAC не показан (фон): %s %v", программа, аргументы);
    return Сбой(нужноСогласие);
  }
  лог("UAC: %s %v", программа, аргументы);
  const std::wstring файл = win::шир(программа),
                     параметры = win::шир(komstroka::ДляПрав(аргументы));
  SHELLEXECUTEINFOW sei{};
  sei.cbSize = sizeof sei;
  sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  sei.lpVerb = L"runas";
  sei.lpFile = файл.c_str();
  sei.lpParameters = параметры.c_str();
  sei.nShow = SW_HIDE;
  if (!ShellExecuteExW(&sei)) {
    const DWORD код = GetLastError();
    if (код == ERROR_CANCELLED) return Сбой("в окне прав нажали «Нет»");
    return Сбой(win::системная(код));
  }
  if (!sei.hProcess) return Сбой("процесс с правами не запустился");
  win::Ручка процесс(sei.hProcess);
  if (WaitForSingleObject(процесс.get(), INFINITE) != WAIT_OBJECT_0)
    return Сбой(win::системная("ожидание"));
  DWORD выход = 0;
  if (!GetExitCodeProcess(процесс.get(), &выход)) return Сбой(win::системная("код выхода"));
  return static_cast<int>(выход);
}

Итог<int> черезСебяСПравами(const std::vector<std::string> &аргументы) {
  const std::string свой = win::свойПуть();
  if (свой.empty()) return Сбой(win::системная("не нашёл свой путь"));
  return запуститьСПравами(свой, аргументы);
}

void безОкнаПрав(const std::function<void()> &fn) {
  struct Счёт {
    Счёт() { ++protsess::безПодсказок; }
    ~Счёт() { --protsess::безПодсказок; }
  } счёт;
  fn();
}

void выйти(int код) {
  лог("команда с правами завершена: код=%d", код);
  слитьЛогВОблако();
  сброситьЖурнал();
  ExitProcess(static_cast<UINT>(код));
}
