#include "otzyv_windows.h"

#include <windows.h>

#include <filesystem>

#include "api.h"
#include "klyuchi.h"
#include "konsol.h"
#include "store.h"
#include "tunnel.h"
#include "uvedomlenie.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

bool меткаЕсть() {
  return GetFileAttributesW(win::шир(путьМеткиОтзыва()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void поставитьМетку() {
  CreateDirectoryW(win::шир(stateDir()).c_str(), nullptr);
  win::Файл ф(CreateFileW(win::шир(путьМеткиОтзыва()).c_str(), GENERIC_WRITE, 0, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD n = 0;
  if (ф) WriteFile(ф.get(), "1", 1, &n, nullptr);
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
  DeleteFileW(win::шир(путьМеткиОтзыва()).c_str());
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
  std::error_code ош;
  std::filesystem::remove_all(std::filesystem::path(win::шир(stateDir())), ош);
  вывести("Этот компьютер забыт: токен и ключи удалены.\n");
}
