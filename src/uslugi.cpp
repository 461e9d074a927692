/*
 * Turns a typed code into a saved sign-in and gives commands the stored token. Sign-in sends the
 * normalised code with the computer's name and the device tag, then puts the token and any
 * selected service into the same State and saves it. Only after that save is the client's name
 * asked for. Token lookup works on a State the caller has already loaded.
 */
#include "uslugi.h"

#include <sodium.h>

#include "klient-imya.h"
#include "okno_windows.h"
#include "vyvod.h"
#include "operacii.h"
#include "telemetry.h"
#include "zhurnal.h"

namespace {

// Upper case for the scripts a typed code may come in: Latin, Latin-1, Cyrillic.
char32_t вВерхний(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  // This row sits 80 above its capitals: U+0451 (ё) becomes U+0401 (Ё).
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

} // namespace

std::string признакУстройства(State &s) {
  if (!s.DeviceTag.empty()) return s.DeviceTag;
  if (sodium_init() < 0) fatal("не удалось создать признак компьютера: libsodium не запустился");
  unsigned char байты[16];
  randombytes_buf(байты, sizeof байты);
  s.DeviceTag = osnova::ВШестнадцатеричный(байты, sizeof байты);
  if (auto г = saveState(s); !г) {
    // An unsaved tag must not stay in the state, or the next call would return it as if it were
    // stored.
    s.DeviceTag.clear();
    fatal("не удалось сохранить признак компьютера: " + г.error().Текст());
  }
  return s.DeviceTag;
}

std::string кодДляВхода(std::string_view код) {
  const std::string_view голый = osnova::Обрезать(код);
  std::string итог;
  for (size_t i = 0; i < голый.size();)
    osnova::ДобавитьСимвол(итог, вВерхний(osnova::СледующийСимвол(голый, i)));
  return итог;
}

Готово войтиПоКоду(const std::string &код) {
  лог("вход по коду");
  State s = loadState();
  const std::string устройство = имяКомпьютера();
  const std::string признак = признакУстройства(s);
  auto вход = apiLink(кодДляВхода(код), устройство, признак);
  if (!вход) return Сбой(вход.error());
  if (auto г = s.SetToken(вход->токен); !г)
    return СбойФ("не удалось сохранить вход: %w", г.error());
  // Zero or less names no service, so the earlier selection stays.
  if (вход->usi > 0) s.ActiveUsi = вход->usi;
  признакУстройства(s);
  if (auto г = saveState(s); !г) return г;
  // The sign-in stands even when the account cannot be read now.
  if (auto учётка = apiMe(вход->токен)) запомнитьКлиента(s, учётка->имя, учётка->номер);
  событие("info", "link_ok", "вход по коду выполнен", вход->usi);
  лог("вход выполнен, услуга=%d", вход->usi);
  return {};
}

osnova::Тайна токен(const State &s) {
  auto т = s.Token();
  if (т) return std::move(*т);
  if (protsess::режимЗначка) {
    // Background work opens no window: the sign-in waits for the user.
    if (вФоне()) throw Паника{"нужен вход"};
    лог("подключение без входа — открываю окно входа");
    показатьОкно();
    // Opening the window does not resume the action: it still ends here without a token.
    throw Паника{"нужен вход"};
  }
  fatal("сначала выполните вход: zelk вход <код>");
}
