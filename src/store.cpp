// The state file: its exact form, the crash-safe save and the small
// operations on the record.
#include "store.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"
#include "vyvod.h"

namespace {

using Json = nlohmann::ordered_json;

// With a dot added, this name is also the prefix by which убратьНедописанные() finds leftovers.
constexpr char имяФайла[] = "state.json";

// ---- form of the file ----

Json вJson(const Pair &п) {
  // ordered_json keeps the order of insertion, so the order of these lines is the order of the
  // keys in the file.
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
  // Holds the first fault only and is empty while there is none. Reading goes on after a fault;
  // раскодироватьСостояние() looks here once at the end and then refuses the whole record, so a
  // half-filled State never leaves it.
  std::string ошибка;

  bool плохо(const std::string &ключ, const char *ожидалось) {
    if (ошибка.empty()) ошибка = Ф("ключ %q: ожидалось %s", ключ, ожидалось);
    return false;
  }

  // An absent key is treated like null: куда keeps the value it had.
  void текст(const Json &j, const char *ключ, std::string &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_string()) return void(плохо(ключ, "текст"));
    куда = it->get<std::string>();
  }

  void число(const Json &j, const char *ключ, std::int64_t &куда) {
    auto it = j.find(ключ);
    if (it == j.end() || it->is_null()) return;
    // The parser stores non-negative integers as unsigned, and is_number_integer() is true for
    // them as well, so this test must come first. Otherwise 9223372036854775808, one above the
    // signed limit, would turn negative instead of being refused.
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return void(плохо(ключ, "целое число"));
      куда = static_cast<std::int64_t>(v);
      return;
    }
    // A number with a fraction part is refused even when it is whole, such as 3.0.
    if (!it->is_number_integer()) return void(плохо(ключ, "целое число"));
    куда = it->get<std::int64_t>();
  }

  // Absent or null leaves куда without a value, which is not the same as false: the State methods
  // choose the default for an undecided flag.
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
    // Collected aside, so that a wrong element leaves куда untouched. A null element becomes an
    // empty text and keeps its place.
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

  // A null pair keeps its default fields, and пары() still enters it under its number.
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
      // from_chars accepts no leading plus, so one is taken off here.
      std::string_view цифры = ключ;
      if (цифры.starts_with('+')) цифры.remove_prefix(1);
      std::int64_t номер = 0;
      const auto [конец, код] = std::from_chars(цифры.data(), цифры.data() + цифры.size(), номер);
      // The whole key must be a number that fits 64 bits: "12a" stops before the end and an empty
      // key has no digits. One bad key makes the file damaged.
      if (цифры.empty() || код != std::errc() || конец != цифры.data() + цифры.size())
        return void(плохо("pairs", "номера услуг"));
      Pair п;
      пара(значение, ключ, п);
      // "7" and "+7" name the same service; the one later in the file wins.
      куда[номер] = std::move(п);
    }
  }
};

// ---- the save ----

std::mutex замокСохранения;

// ---- the read ----

// A save on another process may hold the file for a moment; such a read is
// retried, and refused when it keeps failing, so that the save that follows
// cannot replace a state that was merely unreadable with the empty one.
constexpr auto пределЧтения = std::chrono::milliseconds(450);
constexpr auto паузаЧтения = std::chrono::milliseconds(50);

} // namespace

// ---- paths ----

std::string stateDir() {
  // With APPDATA unset or empty the state lives in ZELK under the current directory, and so
  // depends on where the program was started.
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
  // The map runs by number, 9 before 10, while as text "10" comes before "9"; hence the sort. The
  // pointers refer into s.Pairs, which outlives this list.
  for (const auto &[номер, п] : s.Pairs) пары.emplace_back(std::to_string(номер), &п);
  std::sort(пары.begin(), пары.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  Json jp = Json::object();
  for (const auto &[ключ, п] : пары) jp[ключ] = вJson(*п);
  j["pairs"] = std::move(jp);

  // Optional fields are written only when set, so a flag never decided stays distinct from false
  // after a reload. New fields need a line here and one in раскодироватьСостояние(), or the next
  // save drops them.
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
  // With exceptions turned off, a syntax error comes back as a discarded value.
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
  // Until the user's wish is recorded, a selected service counts as a wish to be connected.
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

// False means that the path is already listed, in whatever letter case; the spelling added first
// stays.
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
  Итог<std::string> байты;
  (void)win::ждатьПока(
      [&] {
        байты = win::прочитатьФайл(путь);
        // A missing file ends the wait at once: it means a first start, which gives the empty
        // state below, and not a file held by another process.
        return байты || байты.error().Есть(win::нетФайла);
      },
      пределЧтения, паузаЧтения);
  if (!байты && байты.error().Есть(win::нетФайла)) return State{};
  if (!байты) {
    // The system code is carried over when the error has one; ERROR_READ_FAULT stands in
    // otherwise.
    const auto *код = байты.error().Данные<win::КодСистемы>();
    return std::unexpected(win::системная(Ф("файл состояния не читается: %s", путь),
                                          код ? код->код : ERROR_READ_FAULT));
  }
  Итог<State> s = раскодироватьСостояние(*байты);
  if (!s) return std::unexpected(Ошибка("файл состояния повреждён: " + путь).СПричиной(s.error()));
  return s;
}

// An unreadable or damaged file goes to fatal instead of yielding an empty state, which the next
// saveState() would write over the saved token and pairs.
State loadState() {
  убратьНедописанные();
  Итог<State> s = прочитатьСостояние();
  if (!s) fatal(s.error().Текст());
  return std::move(*s);
}

Готово saveState(const State &s) {
  // Orders the saves of this process's threads only. Each save writes the whole record, so of two
  // copies changed separately the later one replaces the other's changes.
  std::lock_guard з(замокСохранения);
  if (auto г = win::создатьКаталоги(stateDir()); !г) return г;
  return win::заменитьФайл(statePath(), закодироватьСостояние(s));
}

void убратьНедописанные() {
  const std::string каталог = stateDir();
  // The trailing dot keeps state.json itself from matching.
  const std::string начало = std::string(имяФайла) + ".";
  FILETIME сейчасФ;
  GetSystemTimeAsFileTime(&сейчасФ);
  // The low half is unsigned, so joining it does not spread a sign bit over the high half.
  const auto вЧисло = [](const FILETIME &f) {
    return (static_cast<std::int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  constexpr std::int64_t час = 36'000'000'000; // in 100 ns units
  for (const win::ЗаписьКаталога &з : win::содержимоеКаталога(каталог)) {
    if (!з.имя.starts_with(начало) || !з.имя.ends_with(".tmp")) continue;
    // A younger file may belong to a save still under way in another process, so it stays. One
    // dated ahead of the clock gives a negative age and stays too.
    if (вЧисло(сейчасФ) - вЧисло(з.изменён) <= час) continue;
    // What stays is tried again at the next load.
    (void)win::удалитьДерево(win::соединить(каталог, з.имя));
  }
}
