// The release offer of /v1/pc-version: its record, whether it may be
// installed over the running version, and the numeric version comparison.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "osnova/oshibka.h"

namespace obnova {

struct Файл {
  std::string Адрес;
  std::string Отпечаток;     // SHA-256, 64 hex digits as announced
  std::int64_t Размер = 0;   // carried, never checked: the digest decides
  std::string Подпись;       // over the digest's 32 bytes, base64
  std::string ПодписьВерсии; // over the version statement, base64
};

struct Ответ {
  std::string Версия;
  std::map<std::string, Файл> Файлы;
};

// Both must be offered; they are replaced together.
inline constexpr std::string_view НужныеФайлы[] = {"zelk.exe", "zelk-tray.exe"};
// The platform word of the version statement.
inline constexpr char Платформа[] = "windows";

// A value of the wrong JSON type reads as empty (0 for the size); a file that
// is not an object is skipped. Fails only when there is no version.
osnova::Итог<Ответ> Разобрать(const nlohmann::json &объект);

// The numbers of a version ("7.10.2" → 7, 10, 2); none when any part is not
// a non-negative decimal integer.
std::optional<std::vector<std::int64_t>> Части(std::string_view версия);

struct Сравнение {
  int знак = 0; // -1, 0, 1: a older, equal, newer than b
  bool верно = false;
};
// Shorter versions are padded with zeros: 7.4 equals 7.4.0, 7.10 is newer than 7.4.
Сравнение Сравнить(std::string_view a, std::string_view b);

struct Решение {
  bool можно = false;
  std::string причина; // a sentence for the user when not
};
// Whether the offer may be downloaded and installed over своя.
Решение СтавитьФайлы(const Ответ &ответ, std::string_view своя,
                     std::span<const std::string_view> нужные = НужныеФайлы);

// Whether the task poll's answer asks for an update: "latest_version" newer
// than своя, or, when it names none, "nado_obnovitsya" set.
bool ЗоветОбновиться(const nlohmann::json &ответ, std::string_view своя);

// A plain file name: no directory part, no drive, not "." or "..".
bool ПростоеИмя(std::string_view имя);

} // namespace obnova
