#include "autostart.h"

#include <windows.h>

#include "vyvod.h"
#include "store.h"
#include "uvedomlenie.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr wchar_t ключRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t имяЗначения[] = L"ZELK";

// The stored data, or nothing when the key or the value cannot be read.
std::optional<std::wstring> прочитатьЗначение(HKEY ключ) {
  DWORD тип = 0, размер = 0;
  if (RegQueryValueExW(ключ, имяЗначения, nullptr, &тип, nullptr, &размер) != ERROR_SUCCESS ||
      (тип != REG_SZ && тип != REG_EXPAND_SZ))
    return std::nullopt;
  std::wstring данные(размер / sizeof(wchar_t) + 1, L'\0');
  размер = static_cast<DWORD>(данные.size() * sizeof(wchar_t));
  if (RegQueryValueExW(ключ, имяЗначения, nullptr, &тип, reinterpret_cast<BYTE *>(данные.data()),
                       &размер) != ERROR_SUCCESS)
    return std::nullopt;
  данные.resize(размер / sizeof(wchar_t));
  while (!данные.empty() && данные.back() == L'\0') данные.pop_back();
  return данные;
}

Готово записать(HKEY ключ, const std::string &значение) {
  const std::wstring w = win::шир(значение);
  const LONG код =
      RegSetValueExW(ключ, имяЗначения, 0, REG_SZ, reinterpret_cast<const BYTE *>(w.c_str()),
                     static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  return {};
}

} // namespace

Итог<std::string> путьКЗначку() {
  const std::string свой = win::свойПуть();
  if (свой.empty()) return Сбой(win::системная("не нашёл свой путь"));
  const std::string рядом = win::соединить(win::каталогПути(свой), "zelk-tray.exe");
  const DWORD атрибуты = GetFileAttributesW(win::шир(рядом).c_str());
  if (атрибуты != INVALID_FILE_ATTRIBUTES && !(атрибуты & FILE_ATTRIBUTE_DIRECTORY)) return рядом;
  return свой;
}

Итог<std::string> значениеАвтозапуска() {
  auto путь = путьКЗначку();
  if (!путь) return Сбой(путь.error());
  return "\"" + *путь + "\" tray";
}

Готово автозапускВключить() {
  auto значение = значениеАвтозапуска();
  if (!значение) return Сбой(значение.error());
  win::КлючРеестра ключ;
  const LONG код = RegCreateKeyExW(HKEY_CURRENT_USER, ключRun, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, ключ.куда(), nullptr);
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  return записать(ключ.get(), *значение);
}

Готово автозапускВыключить() {
  win::КлючРеестра ключ;
  LONG код = RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_SET_VALUE, ключ.куда());
  if (код == ERROR_FILE_NOT_FOUND) return {};
  if (код != ERROR_SUCCESS) return Сбой(win::системная(static_cast<DWORD>(код)));
  код = RegDeleteValueW(ключ.get(), имяЗначения);
  if (код != ERROR_SUCCESS && код != ERROR_FILE_NOT_FOUND)
    return Сбой(win::системная(static_cast<DWORD>(код)));
  return {};
}

bool автозапускВключён() {
  win::КлючРеестра ключ;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_QUERY_VALUE, ключ.куда()) != ERROR_SUCCESS)
    return false;
  return прочитатьЗначение(ключ.get()).has_value();
}

void автозапускОбновитьЕслиНадо() {
  win::КлючРеестра ключ;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, ключRun, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, ключ.куда()) !=
      ERROR_SUCCESS)
    return;
  const auto было = прочитатьЗначение(ключ.get());
  if (!было) return;
  const auto надо = значениеАвтозапуска();
  if (!надо || *было == win::шир(*надо)) return;
  if (записать(ключ.get(), *надо)) лог("автозапуск: запись обновлена на запуск без окна");
}

void автозапускПоУмолчанию() {
  State s = loadState();
  if (s.АвтозапускРешён() || автозапускВключён()) return;
  if (auto включён = автозапускВключить(); !включён) {
    лог("автозапуск: включить не вышло: %v", включён.error());
    return;
  }
  s.ЗапомнитьРешениеОбАвтозапуске();
  // Unsaved, the decision is still kept by autostart itself being on: the next
  // connect finds it on and asks nothing.
  (void)saveState(s);
  лог("автозапуск включён по умолчанию");
  уведомить("ZELK",
            "Программа будет запускаться вместе с Windows — так связь восстанавливается сама. "
            "Выключить можно в значке у часов.");
}

void команда_автозапуск(const std::string &слово) {
  if (слово == "on" || слово == "вкл") {
    if (auto г = автозапускВключить(); !г)
      fatal("не удалось включить автозапуск: " + г.error().Текст());
    вывести("Автозапуск включён: значок появится сам при входе в Windows.\n");
  } else if (слово == "off" || слово == "выкл") {
    if (auto г = автозапускВыключить(); !г)
      fatal("не удалось выключить автозапуск: " + г.error().Текст());
    вывести("Автозапуск выключен.\n");
  } else {
    вывести(Ф("Автозапуск сейчас: %s\n", автозапускВключён() ? "включён" : "выключен"));
    вывести("Изменить: zelk автозапуск вкл  |  zelk автозапуск выкл\n");
  }
}
