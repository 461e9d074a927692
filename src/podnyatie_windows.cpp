#include "podnyatie_windows.h"

#include "pomoshchnik.h"
#include "pomoshchnik_klient.h"
#include "store.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// WAIT_ABANDONED too: the holder died, and what it prepared is ours to replace.
bool взят(DWORD ждал) {
  return ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED;
}

} // namespace

Итог<ЗамокПодъёма> ЗамокПодъёма::Взять(std::chrono::milliseconds предел) {
  win::Ручка м(CreateMutexW(nullptr, FALSE, имяЗамкаПодъёма));
  if (!м) {
    лог("туннель: замок подъёма не создан: %v — поднимаю без него", win::системная());
    return ЗамокПодъёма(win::Ручка());
  }
  DWORD ждал = WaitForSingleObject(м.get(), 0);
  if (ждал == WAIT_TIMEOUT) {
    лог("туннель: жду, пока закончится другое подключение");
    ждал = WaitForSingleObject(м.get(), static_cast<DWORD>(предел.count()));
  }
  if (!взят(ждал)) return Сбой("другое подключение ещё идёт — попробуйте чуть позже");
  return ЗамокПодъёма(std::move(м));
}

ЗамокПодъёма::~ЗамокПодъёма() {
  if (мьютекс_) ReleaseMutex(мьютекс_.get());
}

std::string путьПодготовленной() {
  return win::соединить(stateDir(), "zelk.conf");
}

void удалитьПодготовленную(const std::string &путь) {
  win::Файл ф(CreateFileW(win::шир(путь).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!ф) return;
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения) ||
      (сведения.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
    return;
  FILE_DISPOSITION_INFO удалить{TRUE};
  SetFileInformationByHandle(ф.get(), FileDispositionInfo, &удалить, sizeof удалить);
}

void убратьБрошеннуюНастройку() {
  win::Ручка м(CreateMutexW(nullptr, FALSE, имяЗамкаПодъёма));
  if (!м || !взят(WaitForSingleObject(м.get(), 0))) return;
  for (const std::string &путь : {путьПодготовленной(), путьКонфига()}) {
    if (GetFileAttributesW(win::шир(путь).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    удалитьПодготовленную(путь);
    const bool осталась = GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
    лог(осталась ? "туннель: не убрать настройку брошенного подъёма: %s"
                 : "туннель: убрана настройка брошенного подъёма: %s",
        путь);
  }
  ReleaseMutex(м.get());
}
