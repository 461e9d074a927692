#include "otzyv_windows.h"

#include <windows.h>

#include <sodium.h>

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

// The mark of a wipe written by an older version: it names no sign-in and
// stands for whichever is stored.
constexpr std::string_view любойВход = "1";

void поставитьМетку(const std::string &отпечаток) {
  auto поставлена = win::создатьКаталоги(stateDir());
  if (поставлена) поставлена = win::записатьФайл(путьМеткиОтзыва(), отпечаток);
  // The wipe goes on without it; only an interrupted one is then left unfinished.
  if (!поставлена) лог("отзыв: метка не поставлена: %v", поставлена.error());
}

// Whether the stored sign-in is the refused one. A sign-in made after the
// refusal (the user took a new code while this wipe was on its way) is not
// the revoked one and stays, with its tunnel.
bool отозванныйВсёЕщёСохранён(const State &s, const std::string &отпечаток) {
  if (отпечаток == любойВход) return true;
  const auto т = s.Token();
  return !т || т->empty() || отпечатокВхода(*т) == отпечаток;
}

bool отозванныйВсёЕщёСохранён(const std::string &отпечаток) {
  const auto s = прочитатьСостояние();
  return !s || отозванныйВсёЕщёСохранён(*s, отпечаток);
}

} // namespace

std::string отпечатокВхода(const std::string &токен) {
  // Only tells two sign-ins apart; the refused token it is taken from is
  // worthless already, and the digest does not give it back.
  unsigned char д[16];
  crypto_generichash(д, sizeof д, reinterpret_cast<const unsigned char *>(токен.data()),
                     токен.size(), nullptr, 0);
  char hex[sizeof д * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, д, sizeof д);
  return hex;
}

std::string путьМеткиОтзыва() {
  return win::соединить(stateDir(), "otzyv-ne-zavershen");
}

bool закрытьПоОтзыву(const Ошибка &ошибка, const std::string &токен) {
  const apiError *отказ = какОтказ(ошибка);
  if (!отказ) return false;
  std::string код = отказ->Machine;
  if (код.empty() && отказ->Revoked) код = "device_revoked";
  if (код == "device_revoked") {
    стеретьВсё(токен);
    return true;
  }
  if (код == "pairing_required") {
    стеретьТолькоВход(токен);
    return true;
  }
  return false;
}

void стеретьВсё(const std::string &токен) {
  const std::string отпечаток = отпечатокВхода(токен);
  if (!отозванныйВсёЕщёСохранён(отпечаток)) {
    лог("отзыв: отозванный вход уже заменён новым — ничего не стираю");
    return;
  }
  лог("отзыв: устройство отвязано сервером — опускаю туннель и стираю ключи");
  // The mark goes first: whatever happens later, the next tray start finishes the wipe.
  поставитьМетку(отпечаток);
  опустить();
  убратьВыданныеКонфигурации();
  if (довестиОтзыв(отпечаток))
    уведомить("ZELK",
              "Этот компьютер отвязан. Чтобы пользоваться снова, возьмите новый код в боте.");
}

bool довестиОтзыв(const std::string &отпечаток) {
  State s = loadState();
  if (!отозванныйВсёЕщёСохранён(s, отпечаток)) {
    лог("отзыв: пока стирал, выполнен новый вход — его оставляю");
    (void)win::удалитьФайл(путьМеткиОтзыва());
    return false;
  }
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
  if (!win::естьПуть(путьМеткиОтзыва())) return;
  // A mark that cannot be read, or one cut short as it was written, still owes its wipe.
  const auto метка = win::прочитатьФайл(путьМеткиОтзыва());
  const std::string отпечаток = метка && !метка->empty() ? *метка : std::string(любойВход);
  if (!отозванныйВсёЕщёСохранён(отпечаток)) {
    лог("отзыв: незаконченный отзыв касался прежнего входа — новый оставляю");
    // Without the mark the next start would not ask again; a failure here only asks again.
    (void)win::удалитьФайл(путьМеткиОтзыва());
    return;
  }
  лог("отзыв: нахожу незаконченный отзыв — доделываю");
  опустить();
  убратьВыданныеКонфигурации();
  (void)довестиОтзыв(отпечаток); // what is not saved now the mark repeats at the next start
}

void стеретьТолькоВход(const std::string &токен) {
  State s = loadState();
  if (!отозванныйВсёЕщёСохранён(s, отпечатокВхода(токен))) {
    лог("отзыв: слетевший вход уже заменён новым — ничего не стираю");
    return;
  }
  лог("отзыв: вход слетел — стираю токен, ключи оставляю");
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
