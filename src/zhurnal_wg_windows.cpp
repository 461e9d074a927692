/*
 * Runs WireGuard's log dump, filters its lines and sends them on as one event. Output outranks
 * failure: a dump that failed but printed something is still filtered, and the failure is reported
 * only when nothing was printed.
 */
#include "zhurnal_wg_windows.h"

#include <chrono>

#include "imena.h"
#include "komanda_windows.h"
#include "obshchee.h"
#include "telemetry.h"
#include "tunnel.h"

namespace {

constexpr std::size_t строкХвоста = 40;

} // namespace

std::vector<std::string> строкиЖурналаWG(const std::string &вывод) {
  std::vector<std::string> строки;
  const std::string_view весь = osnova::Обрезать(вывод);
  std::size_t начало = 0;
  while (начало <= весь.size()) {
    std::size_t конец = весь.find('\n', начало);
    if (конец == std::string_view::npos) конец = весь.size();
    const std::string_view строка = osnova::Обрезать(весь.substr(начало, конец - начало));
    if (osnova::Содержит(строка, имяТуннеля) || osnova::Содержит(строка, "[MGR]"))
      строки.emplace_back(строка);
    // After the last line конец equals the text's size, so this steps past it and ends the loop.
    начало = конец + 1;
  }
  // Drops from the front: of 100 matching lines the first 60 go.
  if (строки.size() > строкХвоста)
    строки.erase(строки.begin(), строки.end() - static_cast<std::ptrdiff_t>(строкХвоста));
  return строки;
}

void отправитьЖурналWG(std::int64_t usi) {
  const std::string wg = wireguardExe();
  if (wg.empty()) return;
  Запуск з = команда(wg, {"/dumplog"});
  // A dump that hangs must not hold the task for ever.
  з.предел = std::chrono::seconds(15);
  const ОбщийВывод о = общийВывод(з);
  if (!о.сбой || !о.вывод.empty()) {
    const std::vector<std::string> строки = строкиЖурналаWG(о.вывод);
    if (строки.empty()) return;
    std::string текст;
    for (const std::string &с : строки) {
      if (!текст.empty()) текст += '\n';
      текст += с;
    }
    событие("error", "wg_dumplog", текст, usi);
    return;
  }
  // Reached only with о.сбой set, so the dereference holds.
  событие("warn", "wg_dumplog_failed", о.сбой->Текст(), usi);
}
