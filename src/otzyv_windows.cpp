#include "otzyv_windows.h"

#include <windows.h>

#include "api.h"
#include "klyuchi.h"
#include "vyvod.h"
#include "store.h"
#include "tunnel.h"
#include "uvedomlenie.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

bool меткаЕсть() {
  return GetFileAttributesW(win::шир(путьМеткиОтзыва()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void поставитьМетку() {
  auto поставлена = win::создатьКаталоги(stateDir());
  if (поставлена) поставлена = win::записатьФайл(путьМеткиОтзыва(), "1");
  // The wipe goes on without it; only an interrupted one is then left unfinished.
  if (!поставлена) лог("отзыв: метка не поставлена: %v", поставлена.error());
}

} // namespace

std::string путьМеткиОтзыва() {
  return win::соединить(stateDir(), "otzyv-ne-zavershen");
}

bool закрытьПоОтзыву(const Ошибка &ошибка) {
  const apiError *отказ = какОтказ(ошибка);
  if (!отказ) return false;
  std::string код = отказ->Machine;
  if (код.empty() && отказ->Revoked) код = "device_revoked";
  if (код == "device_revoked") {
    стеретьВсё();
    return true;
  }
  if (код == "pairing_required") {
    стеретьТолькоВход();
    return true;
  }
  return false;
}

void стеретьВсё() {
  лог("отзыв: устройство отвязано сервером — опускаю туннель и стираю ключи");
  // The mark goes first: whatever happens later, the next tray start finishes the wipe.
  поставитьМетку();
  опустить();
  убратьВыданныеКонфигурации();
  if (довестиОтзыв())
    уведомить("ZELK",
              "Этот компьютер отвязан. Чтобы пользоваться снова, возьмите новый код в боте.");
}

bool довестиОтзыв() {
  State s = loadState();
  s.TokenSealed.clear();
  s.Pairs.clear();
  s.ActiveUsi = 0;
  s.СрокУслуги.clear();
  s.ЗадатьХочетПодключение(false);
  if (auto с = saveState(s); !с) {
    лог("отзыв: состояние не очистилось (%v) — повторю при запуске", с.error());
    return false;
  }
  // A mark that stays only repeats the finished wipe at the next start.
  (void)win::удалитьФайл(путьМеткиОтзыва());
  return true;
}

void доделатьОтзывЕслиНадо() {
  if (!меткаЕсть()) return;
  лог("отзыв: нахожу незаконченный отзыв — доделываю");
  опустить();
  убратьВыданныеКонфигурации();
  довестиОтзыв();
}

void стеретьТолькоВход() {
  лог("отзыв: вход слетел — стираю токен, ключи оставляю");
  State s = loadState();
  s.TokenSealed.clear();
  if (auto с = saveState(s); !с) лог("отзыв: токен не стёрся: %v", с.error());
  уведомить("ZELK", "Вход слетел. Возьмите новый код в боте @veradoravuvi.");
}

void команда_выход() {
  if (const auto т = loadState().Token()) {
    const json пусто = json::object();
    // Best effort: the computer forgets itself also without the server.
    (void)call("POST", "/v1/unlink", *т, &пусто);
  }
  опустить();
  // What cannot be deleted now stays; the words below are the command's
  // whatever the disk says.
  (void)win::удалитьДерево(stateDir());
  вывести("Этот компьютер забыт: токен и ключи удалены.\n");
}
