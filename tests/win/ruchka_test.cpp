// The owners of Win32 handles: their clean-up keeps the caller's last error,
// taking the handle already held keeps it open, and the out-parameter closes
// the old handle before the call writes a new one.
#include "win/ruchka.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "vremenno.h"
#include "win/sistema.h"

namespace {

// An error code none of the clean-ups below would set.
constexpr DWORD своя = ERROR_INVALID_EXE_SIGNATURE;

// Not a handle of this process: closing it fails and sets an error of its own.
HANDLE чужая() {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7ff0));
}

TEST(Владельцы, ОчисткаСохраняетОшибкуВызывающего) {
  ВременныйКаталог к;
  const struct {
    const char *что;
    std::function<void()> владеть; // makes an owner, sets своя, lets the owner go
  } случаи[] = {
      {"Ручка: событие",
       [] {
         win::Ручка р(CreateEventW(nullptr, TRUE, FALSE, nullptr));
         ASSERT_TRUE(р);
         SetLastError(своя);
       }},
      {"Ручка: закрытие не удаётся",
       [] {
         win::Ручка р(чужая());
         SetLastError(своя);
       }},
      {"Ручка: сбросить на другую",
       [] {
         win::Ручка р(чужая());
         SetLastError(своя);
         р.сбросить();
       }},
      {"Файл",
       [&] {
         win::Файл ф(CreateFileW(win::шир(к.путь() + "\\ф").c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
         ASSERT_TRUE(ф);
         SetLastError(своя);
       }},
      {"Файл: закрытие не удаётся",
       [] {
         win::Файл ф(чужая());
         SetLastError(своя);
       }},
      {"КлючРеестра",
       [] {
         win::КлючРеестра ключ;
         ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, ключ.куда()),
                   ERROR_SUCCESS);
         SetLastError(своя);
       }},
      {"Библиотека",
       [] {
         win::Библиотека б(LoadLibraryW(L"user32.dll"));
         ASSERT_TRUE(б);
         SetLastError(своя);
       }},
      {"Служба",
       [] {
         win::Служба м(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
         ASSERT_TRUE(м);
         SetLastError(своя);
       }},
      {"Поиск",
       [] {
         WIN32_FIND_DATAW d;
         win::Поиск п(FindFirstFileW(win::шир(win::системныйКаталог() + "\\*").c_str(), &d));
         ASSERT_TRUE(п);
         SetLastError(своя);
       }},
      {"Локальная",
       [] {
         win::ЛокальнаяПамять sid;
         ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-18", sid.куда()));
         SetLastError(своя);
       }},
  };
  for (const auto &с : случаи) {
    с.владеть();
    EXPECT_EQ(GetLastError(), своя) << с.что;
  }
}

TEST(Владельцы, ТаЖеРучкаОстаётсяОткрытой) {
  win::Ручка событие(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(событие);
  событие.сбросить(событие.get());
  DWORD флаги = 0;
  EXPECT_TRUE(GetHandleInformation(событие.get(), &флаги)) << "closed under its owner";
  EXPECT_TRUE(SetEvent(событие.get()));
}

TEST(Владельцы, ВыходнойПараметрЗакрываетПрежнююРучку) {
  win::Ручка чтение, запись, второеЧтение;
  ASSERT_TRUE(CreatePipe(чтение.куда(), запись.куда(), nullptr, 0));
  ASSERT_TRUE(CreatePipe(второеЧтение.куда(), запись.куда(), nullptr, 0));
  // The first pipe lost its only write end when the owner took the second one.
  DWORD есть = 0;
  EXPECT_FALSE(PeekNamedPipe(чтение.get(), nullptr, 0, nullptr, &есть, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  DWORD n = 0;
  char c = 0;
  ASSERT_TRUE(WriteFile(запись.get(), "x", 1, &n, nullptr));
  ASSERT_TRUE(ReadFile(второеЧтение.get(), &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'x');
}

} // namespace
