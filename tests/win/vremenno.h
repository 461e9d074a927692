// Small fixtures shared by the Windows-side tests.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"

// A fresh directory under the temporary folder, removed at the end.
class ВременныйКаталог {
public:
  ВременныйКаталог() {
    static int счётчик = 0;
    wchar_t база[MAX_PATH];
    GetTempPathW(MAX_PATH, база);
    путь_ = win::узк(база) + "zelk-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(GetTickCount64()) + "-" + std::to_string(++счётчик);
    std::filesystem::create_directories(std::filesystem::path(win::шир(путь_)));
  }
  // What cannot be deleted stays in the temporary folder.
  ~ВременныйКаталог() { (void)win::удалитьДерево(путь_); }
  const std::string &путь() const { return путь_; }

private:
  std::string путь_;
};

// Sets an environment variable for this process and its children, and puts
// the old value back at the end.
class Переменная {
public:
  Переменная(const char *имя, const std::string &значение)
      : имя_(имя), было_(win::переменная(имя)) {
    задать(значение);
  }
  ~Переменная() { задать(было_); }

private:
  void задать(const std::string &з) {
    SetEnvironmentVariableW(win::шир(имя_).c_str(), з.empty() ? nullptr : win::шир(з).c_str());
  }
  std::string имя_, было_;
};

// Puts a known folder of this process elsewhere (as the system would name
// it), and back at the end. The environment cannot: the program never reads it.
class ДругаяПапка {
public:
  ДругаяПапка(win::Папка папка, const std::string &путь) : папка_(папка) {
    win::подменитьПапку(папка_, путь);
  }
  ~ДругаяПапка() { win::подменитьПапку(папка_, ""); }
  ДругаяПапка(const ДругаяПапка &) = delete;
  ДругаяПапка &operator=(const ДругаяПапка &) = delete;

private:
  win::Папка папка_;
};

inline std::string прочестьФайл(const std::string &путь) {
  std::ifstream ф(std::filesystem::path(win::шир(путь)), std::ios::binary);
  std::stringstream s;
  s << ф.rdbuf();
  return s.str();
}

// Runs this test executable again with one (disabled) test enabled; returns
// its exit status. The test names are ASCII: a Cyrillic --gtest_filter does not
// survive gtest's narrow argv.
// Starts a command line hidden, without a console; the process (empty when it
// did not start) and its id.
inline win::Ручка запуститьСкрыто(std::wstring строка, DWORD *ид = nullptr) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, строка.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &si, &pi))
    return {};
  CloseHandle(pi.hThread);
  if (ид) *ид = pi.dwProcessId;
  return win::Ручка(pi.hProcess);
}

// A service record that never runs (its program is cmd.exe), deleted at the end
// also when the test stops half-way.
class ВременнаяСлужба {
public:
  explicit ВременнаяСлужба(const wchar_t *имя)
      : менеджер_(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)),
        служба_(CreateServiceW(менеджер_.get(), имя, L"test", SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                               SERVICE_ERROR_IGNORE, L"C:\\windows\\system32\\cmd.exe", nullptr,
                               nullptr, nullptr, nullptr, nullptr)),
        ошибка_(служба_ ? 0 : GetLastError()) {}
  ~ВременнаяСлужба() {
    if (служба_) DeleteService(служба_.get());
  }
  explicit operator bool() const { return static_cast<bool>(служба_); }
  std::string ошибка() const { return win::текстОшибки(ошибка_); }

private:
  win::Служба менеджер_, служба_;
  DWORD ошибка_;
};

inline DWORD запуститьСебяСТестом(const wchar_t *тест, DWORD ждатьМс = 120000) {
  std::wstring строка = L"\"" + win::шир(win::свойПуть()) +
                        L"\" --gtest_also_run_disabled_tests --gtest_catch_exceptions=0 "
                        L"--gtest_filter=" +
                        тест;
  const win::Ручка процесс = запуститьСкрыто(строка);
  if (!процесс) return 0xFFFFFFFF;
  DWORD код = 0xFFFFFFFE;
  if (WaitForSingleObject(процесс.get(), ждатьМс) == WAIT_OBJECT_0)
    GetExitCodeProcess(процесс.get(), &код);
  return код;
}

// Catches what the code under test writes to standard output (for the texts a
// command prints) until прочесть is called.
class ПерехватВывода {
public:
  ПерехватВывода() : было_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    CreatePipe(&чтение_, &запись_, nullptr, 1 << 20);
    SetStdHandle(STD_OUTPUT_HANDLE, запись_);
  }
  ~ПерехватВывода() { прочесть(); }
  std::string прочесть() {
    if (запись_) {
      SetStdHandle(STD_OUTPUT_HANDLE, было_);
      CloseHandle(запись_);
      запись_ = nullptr;
      char буфер[4096];
      DWORD n = 0;
      while (ReadFile(чтение_, буфер, sizeof буфер, &n, nullptr) && n > 0) текст_.append(буфер, n);
      CloseHandle(чтение_);
    }
    return текст_;
  }

private:
  HANDLE было_;
  HANDLE чтение_ = nullptr, запись_ = nullptr;
  std::string текст_;
};

// A thread of a test, told to end and joined however the test ends: a failed
// ASSERT returns early, and a std::thread still joinable then would end the
// whole test program through std::terminate (under Wine, a hang).
class НитьТеста {
public:
  НитьТеста(std::function<void()> работа, std::function<void()> остановить)
      : остановить_(std::move(остановить)), нить_(std::move(работа)) {}
  НитьТеста(const НитьТеста &) = delete;
  НитьТеста &operator=(const НитьТеста &) = delete;
  ~НитьТеста() {
    if (!нить_.joinable()) return;
    остановить_();
    нить_.join();
  }
  // The thread's own end, without asking it to stop.
  void дождаться() { нить_.join(); }

private:
  std::function<void()> остановить_;
  std::thread нить_;
};
