// The state file: its exact form, the crash-safe save and the small
// operations on the record.
#include "store.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "win/ruchka.h"
#include "win/fayly.h"
#include "win/sistema.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char имяФайла[] = "state.json";

// ---- form of the file ----

Json вJson(const Pair &п) {
  Json j = Json::object();
  j["device_pub"] = п.DevicePub;
  j["generation"] = п.Generation;
  j["priv_sealed"] = п.PrivSealed;
  j["config_path"] = п.ConfigPath;
  j["config_gen"] = п.ConfigGen;
  return j;
}

// Decoding keeps the rules of a strict reader: a key of the wrong type makes
// the file damaged, null leaves the field at its zero value.
struct Разбор {
  std::string ошибка;

  bool плохо(const std::string &ключ, const char *ожидалось) {
    if (ошибка.empty()) ошибка = Ф("ключ %q: ожидалось %s", ключ, ожидалось);
    return false;
  }

  void текст(const Json &j, const char *ключ, std::string &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) return void(плохо(ключ, "текст"));
    куда = it->get<std::string>();
  }

  void число(const Json &j, const char *ключ, std::int64_t &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return void(плохо(ключ, "целое число"));
      куда = static_cast<std::int64_t>(v);
      return;
    }
    if (!it->is_number_integer()) return void(плохо(ключ, "целое число"));
    куда = it->get<std::int64_t>();
  }

  void флаг(const Json &j, const char *ключ, std::optional<bool> &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_boolean()) return void(плохо(ключ, "true или false"));
    куда = it->get<bool>();
  }

  void список(const Json &j, const char *ключ, std::vector<std::string> &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) return void(плохо(ключ, "список"));
    std::vector<std::string> v;
    for (const Json &э : *it) {
      if (э.is_null())
        v.emplace_back();
      else if (э.is_string())
        v.push_back(э.get<std::string>());
      else
        return void(плохо(ключ, "список текстов"));
    }
    куда = std::move(v);
  }

  void пара(const Json &j, const std::string &ключ, Pair &п) {
    if (j.is_null()) return;
    if (!j.is_object()) return void(плохо(ключ, "объект"));
    текст(j, "device_pub", п.DevicePub);
    число(j, "generation", п.Generation);
    текст(j, "priv_sealed", п.PrivSealed);
    текст(j, "config_path", п.ConfigPath);
    число(j, "config_gen", п.ConfigGen);
  }

  void пары(const Json &j, std::map<std::int64_t, Pair> &куда) {
    auto it = j.find("pairs");
    if (it == j.end() || it->is_null()) return;
    if (!it->is_object()) return void(плохо("pairs", "объект"));
    for (const auto &[ключ, значение] : it->items()) {
      std::string_view цифры = ключ;
      if (цифры.starts_with('+')) цифры.remove_prefix(1);
      std::int64_t номер = 0;
      const auto [конец, код] = std::from_chars(цифры.data(), цифры.data() + цифры.size(), номер);
      if (цифры.empty() || код != std::errc() || конец != цифры.data() + цифры.size())
        return void(плохо("pairs", "номера услуг"));
      Pair п;
      пара(значение, ключ, п);
      куда[номер] = std::move(п);
    }
  }
};

// ---- the save ----

std::mutex замокСохранения;

Готово создатьКаталоги(const std::string &каталог) {
  const std::wstring w = win::шир(каталог);
  const DWORD атрибуты = GetFileAttributesW(w.c_str());
  if (атрибуты != INVALID_FILE_ATTRIBUTES && (атрибуты & FILE_ATTRIBUTE_DIRECTORY)) return {};
  const std::string родитель = win::каталогПути(каталог);
  if (!родитель.empty() && родитель != каталог && родитель.back() != ':' &&
      родитель.back() != '\\') {
    if (auto г = создатьКаталоги(родитель); !г) return г;
  }
  if (CreateDirectoryW(w.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return std::unexpected(win::системная(Ф("не удалось создать каталог %s", каталог)));
}

std::int64_t наносекундыСейчас() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- the read ----

// A save on another process may hold the file for a moment; such a read is
// retried, and refused when it keeps failing, so that the save that follows
// cannot replace a state that was merely unreadable with the empty one.
constexpr int попытокЧтения = 10;
constexpr auto паузаЧтения = std::chrono::milliseconds(50);

struct Прочитано {
  bool нет = false; // the file does not exist
  std::string байты;
};

// One attempt; the error is the system's code.
std::expected<Прочитано, DWORD> прочитатьРаз(const std::wstring &путь) {
  win::Файл ф(CreateFileW(путь.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!ф) {
    const DWORD код = GetLastError();
    if (код == ERROR_FILE_NOT_FOUND || код == ERROR_PATH_NOT_FOUND) return Прочитано{true, {}};
    return std::unexpected(код);
  }
  Прочитано п;
  char буфер[16384];
  for (;;) {
    DWORD прочтено = 0;
    if (!ReadFile(ф.get(), буфер, sizeof буфер, &прочтено, nullptr))
      return std::unexpected(GetLastError());
    if (прочтено == 0) break;
    п.байты.append(буфер, прочтено);
  }
  return п;
}

} // namespace

// ---- paths ----

std::string stateDir() {
  const std::string база = win::переменная("APPDATA");
  return win::соединить(база.empty() ? std::string_view(".") : std::string_view(база), "ZELK");
}

std::string statePath() {
  return win::соединить(stateDir(), имяФайла);
}

// ---- encoding ----

std::string закодироватьСостояние(const State &s) {
  Json j = Json::object();
  j["token_sealed"] = s.TokenSealed;
  j["device_tag"] = s.DeviceTag;
  j["active_usi"] = s.ActiveUsi;

  // Keys in the order of their text, as a reader of the file expects.
  std::vector<std::pair<std::string, const Pair *>> пары;
  for (const auto &[номер, п] : s.Pairs) пары.emplace_back(std::to_string(номер), &п);
  std::sort(пары.begin(), пары.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  Json jp = Json::object();
  for (const auto &[ключ, п] : пары) jp[ключ] = вJson(*п);
  j["pairs"] = std::move(jp);

  if (s.АвтоОбновление) j["auto_update"] = *s.АвтоОбновление;
  if (s.ХочетПодключение) j["want_connected"] = *s.ХочетПодключение;
  if (s.АвтозапускРешение) j["autostart_decided"] = *s.АвтозапускРешение;
  if (!s.СрокУслуги.empty()) j["srok_uslugi"] = s.СрокУслуги;
  if (!s.ИмяКлиента.empty()) j["imya_klienta"] = s.ИмяКлиента;
  if (s.НомерКлиента != 0) j["nomer_klienta"] = s.НомерКлиента;
  if (s.Строгий) j["strict_route"] = *s.Строгий;
  if (!s.DeviceSecret.empty()) j["device_secret"] = s.DeviceSecret;
  if (!s.ТолькоЧерезVPN.empty()) j["only_via_vpn"] = s.ТолькоЧерезVPN;
  // Invalid UTF-8 in a field becomes U+FFFD rather than failing the save.
  return j.dump(2, ' ', false, Json::error_handler_t::replace);
}

Итог<State> раскодироватьСостояние(const std::string &json) {
  Json j = Json::parse(json, nullptr, false);
  if (j.is_discarded()) return Сбой("состояние: не JSON");
  if (!j.is_object()) return Сбой("состояние: не объект JSON");
  State s;
  Разбор р;
  р.текст(j, "token_sealed", s.TokenSealed);
  р.текст(j, "device_tag", s.DeviceTag);
  р.число(j, "active_usi", s.ActiveUsi);
  р.пары(j, s.Pairs);
  р.флаг(j, "auto_update", s.АвтоОбновление);
  р.флаг(j, "want_connected", s.ХочетПодключение);
  р.флаг(j, "autostart_decided", s.АвтозапускРешение);
  р.текст(j, "srok_uslugi", s.СрокУслуги);
  р.текст(j, "imya_klienta", s.ИмяКлиента);
  р.число(j, "nomer_klienta", s.НомерКлиента);
  р.флаг(j, "strict_route", s.Строгий);
  р.текст(j, "device_secret", s.DeviceSecret);
  р.список(j, "only_via_vpn", s.ТолькоЧерезVPN);
  if (!р.ошибка.empty()) return Сбой("состояние: " + р.ошибка);
  return s;
}

// ---- operations on the record ----

bool State::АвтоОбновлениеВключено() const {
  return АвтоОбновление.value_or(true);
}
bool State::ХочетБытьПодключённым() const {
  return ХочетПодключение.value_or(ActiveUsi != 0);
}
bool State::АвтозапускРешён() const {
  return АвтозапускРешение.value_or(false);
}
void State::ЗапомнитьРешениеОбАвтозапуске() {
  АвтозапускРешение = true;
}
void State::ЗадатьАвтоОбновление(bool v) {
  АвтоОбновление = v;
}
void State::ЗадатьСтрогийРежим(bool v) {
  Строгий = v;
}
void State::ЗадатьХочетПодключение(bool v) {
  ХочетПодключение = v;
}
bool State::СтрогийРежим() const {
  return Строгий.value_or(false);
}

bool State::ДобавитьПрограмму(const std::string &путь) {
  for (const auto &п : ТолькоЧерезVPN)
    if (osnova::РавныБезРегистра(п, путь)) return false;
  ТолькоЧерезVPN.push_back(путь);
  return true;
}

void State::УбратьПрограмму(const std::string &путь) {
  std::erase_if(ТолькоЧерезVPN,
                [&](const std::string &п) { return osnova::РавныБезРегистра(п, путь); });
}

// ---- load and save ----

Итог<State> прочитатьСостояние() {
  const std::string путь = statePath();
  const std::wstring w = win::шир(путь);
  std::expected<Прочитано, DWORD> п = прочитатьРаз(w);
  for (int попытка = 1; !п && попытка < попытокЧтения; ++попытка) {
    std::this_thread::sleep_for(паузаЧтения);
    п = прочитатьРаз(w);
  }
  if (!п)
    return std::unexpected(win::системная(Ф("файл состояния не читается: %s", путь), п.error()));
  if (п->нет) return State{};
  Итог<State> s = раскодироватьСостояние(п->байты);
  if (!s) return std::unexpected(Ошибка("файл состояния повреждён: " + путь).СПричиной(s.error()));
  return s;
}

State loadState() {
  убратьНедописанные();
  Итог<State> s = прочитатьСостояние();
  if (!s) fatal(s.error().Текст());
  return std::move(*s);
}

Готово saveState(const State &s) {
  std::lock_guard з(замокСохранения);
  const std::string каталог = stateDir();
  if (auto г = создатьКаталоги(каталог); !г) return г;
  const std::string данные = закодироватьСостояние(s);

  const std::string путь = statePath();
  const std::string временный = Ф(
      "%s.%d.%d.tmp", путь, static_cast<std::int64_t>(GetCurrentProcessId()), наносекундыСейчас());
  const std::wstring wПуть = win::шир(путь);
  const std::wstring wВременный = win::шир(временный);
  {
    win::Файл ф(CreateFileW(wВременный.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!ф) return std::unexpected(win::системная(Ф("не удалось создать файл %s", временный)));
    Готово г = win::записатьВсё(ф.get(), данные);
    if (!г) {
      const auto *код = г.error().Данные<win::КодСистемы>();
      г = std::unexpected(
          win::системная("не удалось записать файл состояния", код ? код->код : ERROR_WRITE_FAULT));
    }
    if (г && !FlushFileBuffers(ф.get()))
      г = std::unexpected(win::системная("не удалось сбросить файл состояния на диск"));
    if (!г) {
      ф.сбросить();
      DeleteFileW(wВременный.c_str());
      return г;
    }
  }
  if (!MoveFileExW(wВременный.c_str(), wПуть.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Ошибка о = win::системная(Ф("не удалось заменить файл %s", путь));
    DeleteFileW(wВременный.c_str());
    return std::unexpected(std::move(о));
  }
  // The rename itself is made durable by flushing the directory; where the
  // system does not allow that, the save has still succeeded.
  win::Файл д(CreateFileW(win::шир(каталог).c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (д) FlushFileBuffers(д.get());
  return {};
}

void убратьНедописанные() {
  const std::string каталог = stateDir();
  WIN32_FIND_DATAW сведения;
  win::Поиск поиск(FindFirstFileW(win::шир(win::соединить(каталог, "*")).c_str(), &сведения));
  if (!поиск) return;
  const std::string начало = std::string(имяФайла) + ".";
  FILETIME сейчасФ;
  GetSystemTimeAsFileTime(&сейчасФ);
  const auto вЧисло = [](const FILETIME &f) {
    return (static_cast<std::int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  constexpr std::int64_t час = 36'000'000'000; // in 100 ns units
  do {
    const std::string имя = win::узк(сведения.cFileName);
    if (!имя.starts_with(начало) || !имя.ends_with(".tmp")) continue;
    if (вЧисло(сейчасФ) - вЧисло(сведения.ftLastWriteTime) <= час) continue;
    const std::wstring полное = win::шир(win::соединить(каталог, имя));
    if (сведения.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveDirectoryW(полное.c_str());
    else
      DeleteFileW(полное.c_str());
  } while (FindNextFileW(поиск.get(), &сведения));
}
