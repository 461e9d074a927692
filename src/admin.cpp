#include "admin.h"

#include <windows.h>
#include <shellapi.h>

#include "komstroka/komstroka.h"
#include "telemetry.h"
#include "vyvod.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

const Ошибка нужноСогласие = Ошибка::Особая("нужно согласие: нажмите «Подключить»");
const Ошибка правНеДождались = Ошибка::Особая("программа с правами не закончила работу вовремя");

Итог<int> запуститьСПравами(const std::string &программа, const std::vector<std::string> &аргументы,
                            std::chrono::milliseconds срок) {
  if (protsess::безПодсказок.load() > 0) {
    лог("UAC не показан (фон): %s %v", программа, аргументы);
    // Background work never asks: the person's click on "Подключить" will.
    if (!protsess::ждётСогласия.exchange(true))
      лог("фон: нужно согласие на права администратора — жду, когда нажмут «Подключить»");
    сообщить(текстСогласия);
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
  switch (WaitForSingleObject(процесс.get(), static_cast<DWORD>(срок.count()))) {
  case WAIT_OBJECT_0:
    break;
  case WAIT_TIMEOUT:
    // Left to run: what it does later is checked by whoever needs it.
    лог("права: %s не закончила работу за %.1f с — дальше не жду", программа,
        static_cast<double>(срок.count()) / 1000);
    return Сбой(правНеДождались);
  default:
    return Сбой(win::системная("ожидание"));
  }
  DWORD выход = 0;
  if (!GetExitCodeProcess(процесс.get(), &выход)) return Сбой(win::системная("код выхода"));
  return static_cast<int>(выход);
}

Итог<int> черезСебяСПравами(const std::vector<std::string> &аргументы,
                            std::chrono::milliseconds срок) {
  const std::string свой = win::свойПуть();
  if (свой.empty()) return Сбой(win::системная("не нашёл свой путь"));
  return запуститьСПравами(свой, аргументы, срок);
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
