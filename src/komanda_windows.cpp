#include "komanda_windows.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <memory>
#include <thread>

#include "komstroka/komstroka.h"
#include "osnova/tekst.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/zadanie.h"
#include "zhurnal.h"

namespace {

// Our handles are inheritable only inside this lock, so that two starts at
// once never pass each other their pipes (a pipe held by a stranger never
// reaches its end) even where the handle list below is not honoured.
std::mutex замокНаследования;

// Said once: a system without jobs says the same for every run.
void безЗадания() {
  static std::atomic<bool> сказано{false};
  if (!сказано.exchange(true))
    лог("запуск: задания нет — программы могут пережить нас: %v", win::системная());
}

std::string прочестьДоКонца(HANDLE h) {
  std::string всё;
  char буфер[65536];
  for (;;) {
    DWORD прочитано = 0;
    if (!ReadFile(h, буфер, sizeof буфер, &прочитано, nullptr)) break;
    // A zero-length write by the child reads as zero bytes, not as the end.
    всё.append(буфер, прочитано);
  }
  return всё;
}

} // namespace

Запуск команда(std::string программа, std::vector<std::string> аргументы) {
  return Запуск{std::move(программа), std::move(аргументы)};
}

std::string системнаяПрограмма(std::string_view имя) {
  const std::string каталог = win::системныйКаталог();
  if (имя == "powershell")
    return win::соединить(каталог, "WindowsPowerShell\\v1.0\\powershell.exe");
  return win::соединить(каталог, std::string(имя) + ".exe");
}

namespace {

// процессНаружу: a program not waited for hands its handle out there.
Итог<РезультатЗапуска> выполнитьЗапуск(const Запуск &з, bool ждать, bool собратьВывод,
                                       std::shared_ptr<void> *процессНаружу) {
  if (собратьВывод) ждать = true;
  const std::wstring программа = win::шир(з.программа);
  std::wstring строка = win::шир(komstroka::ДляЗапуска(з.программа, з.аргументы));
  const std::string что = Ф("запуск %s", з.программа);

  // A program we wait for runs in a job of its own run: whatever it leaves
  // running ends with the run, and all of it ends with this process, also
  // when this process is killed. One we do not wait for is meant to outlive
  // us (the tray started anew, the browser) and stays out.
  win::Задание задание;
  if (ждать) {
    задание = win::Задание::Новое();
    if (!задание) безЗадания();
  }
  win::Ручка чтение;
  PROCESS_INFORMATION пи{};
  {
    std::lock_guard замок(замокНаследования);
    SECURITY_ATTRIBUTES наследуемая{sizeof наследуемая, nullptr, TRUE};
    win::Файл пусто(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, &наследуемая, OPEN_EXISTING, 0,
                                nullptr));
    if (!пусто) return std::unexpected(win::системная(что));
    win::Ручка запись;
    if (собратьВывод) {
      if (!CreatePipe(чтение.куда(), запись.куда(), nullptr, 0))
        return std::unexpected(win::системная(что));
      if (!SetHandleInformation(запись.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return std::unexpected(win::системная(что));
    }

    std::vector<HANDLE> наследуемые{пусто.get()};
    if (запись) наследуемые.push_back(запись.get());
    std::optional<win::АтрибутыЗапуска> список;
    список.emplace(наследуемые, задание.get());

    STARTUPINFOEXW си{};
    си.StartupInfo.cb = sizeof си;
    си.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    си.StartupInfo.wShowWindow = SW_HIDE;
    си.StartupInfo.hStdInput = пусто.get();
    си.StartupInfo.hStdOutput = запись ? запись.get() : пусто.get();
    си.StartupInfo.hStdError = з.безОшибок ? пусто.get() : си.StartupInfo.hStdOutput;
    // A program not waited for is meant to outlive us even when we run inside
    // a job ourselves (a run of another program of ours); a job that forbids
    // leaving refuses the start, which is then made inside it.
    bool наружу = !ждать;
    const auto создать = [&] {
      DWORD флаги = CREATE_NO_WINDOW;
      // Where the job could not be given at creation, the program is put into
      // it below, before it runs a single instruction.
      if (ждать) флаги |= CREATE_SUSPENDED;
      if (наружу) флаги |= CREATE_BREAKAWAY_FROM_JOB;
      си.lpAttributeList = список->get();
      if (си.lpAttributeList) флаги |= EXTENDED_STARTUPINFO_PRESENT;
      return CreateProcessW(программа.c_str(), строка.data(), nullptr, nullptr, TRUE, флаги,
                            nullptr, nullptr, &си.StartupInfo, &пи);
    };
    bool создан = создать();
    if (!создан && наружу && GetLastError() == ERROR_ACCESS_DENIED) {
      наружу = false;
      создан = создать();
    }
    // A system that will not make the program inside our job (this process
    // sits in a job of its own that forbids it) still starts it.
    if (!создан && список->сЗаданием()) {
      список.emplace(наследуемые, nullptr);
      создан = создать();
    }
    if (!создан) return std::unexpected(win::системная(что));
    // Our copy of the write end closes here, so that the pipe ends with the child.
  }
  win::Ручка процесс(пи.hProcess);
  win::Ручка поток(пи.hThread);
  if (!ждать) {
    if (процессНаружу)
      *процессНаружу = std::shared_ptr<void>(процесс.отдать(), [](void *р) { win::Ручка з(р); });
    return РезультатЗапуска{};
  }
  if (задание) {
    if (auto принята = задание.Принять(процесс.get()); !принята) {
      лог("запуск: %s не вошла в задание: %v", з.программа, принята.error());
      задание = {};
    }
  }
  if (ResumeThread(поток.get()) == static_cast<DWORD>(-1)) {
    const Ошибка ошибка = win::системная(что);
    TerminateProcess(процесс.get(), 1);
    return std::unexpected(ошибка);
  }

  // The output is read beside the wait, so that the run's own deadline holds
  // however the program treats its pipe.
  std::string вывод;
  std::thread читатель;
  if (собратьВывод) читатель = std::thread([&] { вывод = прочестьДоКонца(чтение.get()); });
  const DWORD ждал = WaitForSingleObject(процесс.get(), static_cast<DWORD>(з.предел.count()));
  if (ждал != WAIT_OBJECT_0) {
    // Hung (a service manager that never answers): ended, with all it started.
    if (задание)
      задание.Завершить(кодПросрочки);
    else
      TerminateProcess(процесс.get(), кодПросрочки);
    WaitForSingleObject(процесс.get(), INFINITE);
  }
  // Whatever it left running ends with the run, and so does its hold on the pipe.
  if (задание) задание.Завершить(кодПросрочки);
  if (читатель.joinable()) читатель.join();
  if (ждал != WAIT_OBJECT_0) {
    const auto секунд = std::chrono::duration_cast<std::chrono::seconds>(з.предел).count();
    лог("запуск: %s не закончилась за %d с — остановлена", з.программа, секунд);
    return СбойФ("программа %s не закончилась за %d с", з.программа, секунд);
  }
  РезультатЗапуска итог;
  итог.вывод = std::move(вывод);
  DWORD код = 0;
  if (!GetExitCodeProcess(процесс.get(), &код))
    return std::unexpected(win::системная(Ф("код выхода %s", з.программа)));
  итог.кодВыхода = код;
  return итог;
}

} // namespace

Итог<РезультатЗапуска> выполнить(const Запуск &з, bool ждать, bool собратьВывод) {
  return выполнитьЗапуск(з, ждать, собратьВывод, nullptr);
}

Итог<std::shared_ptr<void>> запуститьИДержать(const Запуск &з) {
  std::shared_ptr<void> процесс;
  if (auto итог = выполнитьЗапуск(з, false, false, &процесс); !итог)
    return std::unexpected(std::move(итог.error()));
  return процесс;
}

Готово запустить(const Запуск &з) {
  auto итог = выполнить(з, false, false);
  if (!итог) return std::unexpected(std::move(итог.error()));
  return {};
}

ОбщийВывод общийВывод(const Запуск &з) {
  auto итог = выполнить(з, true, true);
  if (!итог) return {{}, std::move(итог.error())};
  ОбщийВывод о{std::move(итог->вывод), std::nullopt};
  if (итог->кодВыхода != 0)
    о.сбой = ОшибкаФ("программа %s завершилась с кодом %d", з.программа, итог->кодВыхода);
  return о;
}

std::string текстВывода(const ОбщийВывод &о) {
  const std::string текст(osnova::Обрезать(osnova::изOEM(о.вывод)));
  return !текст.empty() || !о.сбой ? текст : о.сбой->Текст();
}

std::string строкаКоманды(std::string программа, std::vector<std::string> аргументы) {
  const ОбщийВывод о = общийВывод(команда(std::move(программа), std::move(аргументы)));
  const std::string текст(osnova::Обрезать(osnova::изOEM(о.вывод)));
  if (о.сбой && текст.empty()) return "не выполнилось: " + о.сбой->Текст();
  if (osnova::ДлинаВСимволах(текст) > 400) return osnova::ПервыеСимволы(текст, 400) + "…";
  return текст;
}
