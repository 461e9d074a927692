#include "komanda_windows.h"

#include <windows.h>

#include <mutex>
#include <optional>

#include "osnova/tekst.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// Our handles are inheritable only inside this lock, so that two starts at
// once never pass each other their pipes (a pipe held by a stranger never
// reaches its end) even where the handle list below is not honoured.
std::mutex замокНаследования;

bool нуженВКавычках(std::string_view s) {
  return s.empty() || s.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void дописатьЧасть(std::string &куда, std::string_view s) {
  if (!нуженВКавычках(s)) {
    куда += s;
    return;
  }
  куда += '"';
  size_t косых = 0;
  for (const char c : s) {
    if (c == '\\') {
      ++косых;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled and
    // the quote itself escaped.
    if (c == '"')
      куда.append(косых * 2 + 1, '\\');
    else
      куда.append(косых, '\\');
    косых = 0;
    куда += c;
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  куда.append(косых * 2, '\\');
  куда += '"';
}

// The handle list limits what the child inherits to the handles we name; the
// job list, when given a job, puts the child into it as it is made, so that
// no moment passes with the child outside (a kill then would leave it behind).
class СписокАтрибутов {
public:
  СписокАтрибутов(std::vector<HANDLE> ручки, HANDLE задание)
      : ручки_(std::move(ручки)), задание_(задание) {
    const DWORD сколько = задание_ ? 2 : 1;
    SIZE_T размер = 0;
    InitializeProcThreadAttributeList(nullptr, сколько, 0, &размер);
    if (размер == 0) return;
    память_.resize(размер);
    auto *список = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(память_.data());
    if (!InitializeProcThreadAttributeList(список, сколько, 0, &размер)) return;
    готов_ = true;
    if (!UpdateProcThreadAttribute(список, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ручки_.data(),
                                   ручки_.size() * sizeof(HANDLE), nullptr, nullptr))
      return;
    список_ = список;
    сЗаданием_ =
        задание_ && UpdateProcThreadAttribute(список, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &задание_,
                                              sizeof задание_, nullptr, nullptr);
  }
  СписокАтрибутов(const СписокАтрибутов &) = delete;
  СписокАтрибутов &operator=(const СписокАтрибутов &) = delete;
  ~СписокАтрибутов() {
    if (готов_)
      DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(память_.data()));
  }
  // Null when the system could not make the list: plain inheritance then.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return список_; }
  bool сЗаданием() const { return сЗаданием_; }

private:
  std::vector<HANDLE> ручки_;
  HANDLE задание_;
  std::vector<char> память_;
  bool готов_ = false;
  bool сЗаданием_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST список_ = nullptr;
};

// Programs we wait for end with us. The job's only handle is ours and is never
// closed before the process ends: then the system closes it, whether the end
// was orderly, a crash or a kill, and ends every program still inside.
// Programs started without waiting stay out of it, for they are meant to
// outlive us (the tray started anew, the browser). Nothing when the system
// gives no job: the programs then run as before.
HANDLE заданиеДетей() {
  static const win::Ручка задание = [] {
    win::Ручка h(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION пределы{};
    пределы.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!h || !SetInformationJobObject(h.get(), JobObjectExtendedLimitInformation, &пределы,
                                       sizeof пределы)) {
      лог("запуск: задания нет — программы могут пережить нас: %v", win::системная());
      h.сбросить();
    }
    return h;
  }();
  return задание.get();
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
  return Запуск{std::move(программа), std::move(аргументы), false};
}

std::string системнаяПрограмма(std::string_view имя) {
  const std::string каталог = win::системныйКаталог();
  if (имя == "powershell")
    return win::соединить(каталог, "WindowsPowerShell\\v1.0\\powershell.exe");
  return win::соединить(каталог, std::string(имя) + ".exe");
}

std::string строкаЗапуска(std::string_view программа, const std::vector<std::string> &аргументы) {
  std::string строка;
  дописатьЧасть(строка, программа);
  for (const std::string &а : аргументы) {
    строка += ' ';
    дописатьЧасть(строка, а);
  }
  return строка;
}

Итог<РезультатЗапуска> выполнить(const Запуск &з, bool ждать, bool собратьВывод) {
  if (собратьВывод) ждать = true;
  const std::wstring программа = win::шир(з.программа);
  std::wstring строка = win::шир(строкаЗапуска(з.программа, з.аргументы));
  const std::string что = Ф("запуск %s", з.программа);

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
    std::optional<СписокАтрибутов> список;
    список.emplace(наследуемые, ждать ? заданиеДетей() : nullptr);

    STARTUPINFOEXW си{};
    си.StartupInfo.cb = sizeof си;
    си.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    си.StartupInfo.wShowWindow = SW_HIDE;
    си.StartupInfo.hStdInput = пусто.get();
    си.StartupInfo.hStdOutput = запись ? запись.get() : пусто.get();
    си.StartupInfo.hStdError = з.безОшибок ? пусто.get() : си.StartupInfo.hStdOutput;
    const auto создать = [&] {
      DWORD флаги = CREATE_NO_WINDOW;
      // Where the job could not be given at creation, the program is put into
      // it below, before it runs a single instruction.
      if (ждать) флаги |= CREATE_SUSPENDED;
      си.lpAttributeList = список->get();
      if (си.lpAttributeList) флаги |= EXTENDED_STARTUPINFO_PRESENT;
      return CreateProcessW(программа.c_str(), строка.data(), nullptr, nullptr, TRUE, флаги,
                            nullptr, nullptr, &си.StartupInfo, &пи);
    };
    bool создан = создать();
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
  if (ждать) {
    BOOL вЗадании = FALSE;
    if (const HANDLE задание = заданиеДетей();
        задание && !(IsProcessInJob(процесс.get(), задание, &вЗадании) && вЗадании) &&
        !AssignProcessToJobObject(задание, процесс.get()))
      лог("запуск: %s не вошла в задание: %v", з.программа, win::системная());
    if (ResumeThread(поток.get()) == static_cast<DWORD>(-1)) {
      const Ошибка ошибка = win::системная(что);
      TerminateProcess(процесс.get(), 1);
      return std::unexpected(ошибка);
    }
  }

  РезультатЗапуска итог;
  if (собратьВывод) итог.вывод = прочестьДоКонца(чтение.get());
  if (ждать) {
    WaitForSingleObject(процесс.get(), INFINITE);
    DWORD код = 0;
    if (!GetExitCodeProcess(процесс.get(), &код))
      return std::unexpected(win::системная(Ф("код выхода %s", з.программа)));
    итог.кодВыхода = код;
  }
  return итог;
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
