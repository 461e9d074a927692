#include "podnyatie_windows.h"

#include "konfig/konfig.h"
#include "pomoshchnik_klient.h"
#include "prava_windows.h"
#include "puti/puti.h"
#include "store.h"
#include "win/fayly.h"
#include "win/obekty.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// WAIT_ABANDONED too: the holder died, and what it prepared is ours to replace.
bool взят(DWORD ждал) {
  return ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED;
}

} // namespace

Итог<ЗамокПодъёма> ЗамокПодъёма::Взять(std::chrono::milliseconds предел) {
  // A stranger's object under the name, held, would keep every raise waiting.
  auto сделан = win::мьютексСессии(имяЗамкаПодъёма);
  if (!сделан) {
    лог("туннель: замок подъёма не создан: %v — поднимаю без него", сделан.error());
    return ЗамокПодъёма(win::Ручка());
  }
  win::Ручка м = std::move(сделан->ручка);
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
  // One that cannot be deleted now goes at the next start (убратьБрошеннуюНастройку).
  (void)win::удалитьФайл(путь);
}

void убратьБрошеннуюНастройку() {
  // Without our own lock nobody can tell a running raise from a dead one.
  auto сделан = win::мьютексСессии(имяЗамкаПодъёма);
  if (!сделан) return;
  const win::Ручка м = std::move(сделан->ручка);
  if (!взят(WaitForSingleObject(м.get(), 0))) return;
  for (const std::string &путь : {путьПодготовленной(), путьКонфига()}) {
    if (!win::естьПуть(путь)) continue;
    удалитьПодготовленную(путь);
    const bool осталась = win::естьПуть(путь);
    лог(осталась ? "туннель: не убрать настройку брошенного подъёма: %s"
                 : "туннель: убрана настройка брошенного подъёма: %s",
        путь);
  }
  ReleaseMutex(м.get());
}

Итог<win::Файл> взятьПодготовленную(const std::string &путь) {
  const std::string своя = путьПодготовленной();
  if (!puti::Тот(путь, своя)) return СбойФ("чужой файл настройки не ставлю: %s", путь);
  // The link itself if it is one, never its target; nobody writes, renames or
  // deletes the file while it is held.
  win::Файл ф(CreateFileW(win::шир(своя).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!ф) return СбойФ("файл настройки не открылся: %w", win::системная());
  BY_HANDLE_FILE_INFORMATION сведения{};
  if (!GetFileInformationByHandle(ф.get(), &сведения)) return Сбой(win::системная());
  if (сведения.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return Сбой("файл настройки — ссылка, не ставлю");
  if (сведения.nNumberOfLinks != 1) return Сбой("у файла настройки второе имя, не ставлю");
  const auto настоящий = настоящийПуть(ф.get());
  if (!настоящий) return Сбой(настоящий.error());
  if (!puti::Тот(*настоящий, своя))
    return СбойФ("файл настройки лежит не там, где ждали: %s", *настоящий);
  // Far above any configuration WireGuard would take.
  const auto текст = win::прочитатьВсё(ф.get(), 1u << 20);
  if (!текст) return СбойФ("файл настройки не читается: %w", текст.error());
  if (const auto отказ = konfig::Proverit(*текст)) return Сбой(*отказ);
  return ф;
}
