// The per-user state file and the secrets sealed in it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "obshchee.h"
#include "osnova/tayna.h"

struct Pair {
  std::string DevicePub;
  std::int64_t Generation = 0;
  std::string PrivSealed;
  std::string ConfigPath;
  std::int64_t ConfigGen = 0;

  // The tunnel private key of service usi, unsealed.
  Итог<osnova::Тайна> PrivateKey(std::int64_t usi) const;
  // Seals key into PrivSealed; on error the field is unchanged.
  Готово SetPrivateKey(std::int64_t usi, const std::string &key);
};

struct State {
  std::string TokenSealed;
  std::string DeviceTag;
  std::int64_t ActiveUsi = 0;
  std::map<std::int64_t, Pair> Pairs;
  std::optional<bool> АвтоОбновление;
  std::optional<bool> ХочетПодключение;
  std::optional<bool> АвтозапускРешение;
  std::string СрокУслуги;
  std::string ИмяКлиента;
  std::int64_t НомерКлиента = 0;
  std::optional<bool> Строгий;
  std::string DeviceSecret;
  std::vector<std::string> ТолькоЧерезVPN;

  bool АвтоОбновлениеВключено() const;
  bool ХочетБытьПодключённым() const;
  bool АвтозапускРешён() const;
  void ЗапомнитьРешениеОбАвтозапуске();
  void ЗадатьАвтоОбновление(bool v);
  void ЗадатьСтрогийРежим(bool v);
  void ЗадатьХочетПодключение(bool v);
  bool СтрогийРежим() const;
  bool ДобавитьПрограмму(const std::string &путь);
  void УбратьПрограмму(const std::string &путь);

  // The access token, unsealed; "вход не выполнен" when there is none.
  Итог<osnova::Тайна> Token() const;
  // Seals token into TokenSealed; on error the field is unchanged.
  Готово SetToken(const std::string &token);
};

std::string stateDir();
std::string statePath();

// Reads the file afresh. A missing file is the empty state; a damaged or
// unreadable one ends the command through fatal.
State loadState();
// Like loadState, but returns the failure instead of calling fatal.
Итог<State> прочитатьСостояние();
Готово saveState(const State &s);
// Removes temporary files of interrupted saves older than an hour.
void убратьНедописанные();

// The exact bytes of the file for a record, and the record of such bytes.
std::string закодироватьСостояние(const State &s);
Итог<State> раскодироватьСостояние(const std::string &json);
