/*
 * Collects what support needs to know about this computer and sends it on request. The report is
 * built by filling one otchet::Факты from the state, the tunnel, the service and the system, and
 * otchet turns it into text. The report and the short status fall back to an empty state, whereas
 * the journal upload stops with the error, since it needs the sign-in token.
 */
#include "diagnostika.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include "api.h"
#include "autostart.h"
#include "chistka/chistka.h"
#include "komanda_windows.h"
#include "operacii.h"
#include "otchet/otchet.h"
#include "skorost.h"
#include "store.h"
#include "telemetry.h"
#include "tray_raboty.h"
#include "tunnel.h"
#include "uslugi.h"
#include "vyvod.h"
#include "watchdog.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// The report and the status must come even from a damaged state file: then
// they show what an empty state shows (the failure itself is in the journal).
State состояниеБезОстановки() {
  auto s = прочитатьСостояние();
  if (!s) {
    лог("диагностика: состояние не прочиталось: %v", s.error());
    return {};
  }
  return std::move(*s);
}

std::string сейчас() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  // Local time with zero padding, for example 09.03.2026 07:05.
  return Ф("%02d.%02d.%04d %02d:%02d", t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute);
}

std::string имяХоста() {
  wchar_t имя[256];
  DWORD n = 256;
  // n goes in as the buffer size and comes back as the length without the terminating zero, which
  // is why the view below can use it directly. On failure the name stays empty.
  if (!GetComputerNameExW(ComputerNameDnsHostname, имя, &n) || n == 0) return {};
  return win::узк(std::wstring_view(имя, n));
}

otchet::Маршрут проверкаМаршрута() {
  otchet::Маршрут м;
  const auto кто = apiWhoami();
  if (!кто) {
    // The failure becomes part of the report instead of ending it.
    м.ошибка = кто.error().Текст();
    return м;
  }
  м.видит = кто->ip;
  м.ожидался = кто->exit;
  // The gateway is looked up and pinged only when the service named no expected exit address; with
  // one, the two addresses are enough to compare. An empty gateway is not pinged.
  if (м.ожидался.empty()) {
    м.шлюз = шлюзТуннеля();
    if (!м.шлюз.empty()) м.шлюзОтвечает = пингует(м.шлюз);
  }
  return м;
}

} // namespace

std::string собратьОтчёт() {
  // The strict mode, the service and its key pair come from this one snapshot, so they agree with
  // each other.
  const State s = состояниеБезОстановки();
  otchet::Факты ф;
  ф.когда = сейчас();
  ф.версия = версия();
  ф.строгий = s.СтрогийРежим();
  ф.компьютер = имяХоста();
  ф.автозапуск = автозапускВключён();
  ф.wireguard = wireguardExe();
  ф.туннель = туннельРаботает();
  ф.услуга = s.ActiveUsi;
  // Without a pair for the active service ф.ключ is left unset.
  if (const auto п = s.Pairs.find(s.ActiveUsi); п != s.Pairs.end()) {
    const Pair &пара = п->second;
    otchet::Ключ к{.открытый = пара.DevicePub,
                   .поколение = пара.Generation,
                   .конфигурация = otchet::Конфигурация::Нет,
                   .поколениеКонфигурации = пара.ConfigGen};
    // Three cases: no path recorded stays Нет, a path whose file exists gives НаМесте, and a path
    // whose file is gone gives БезФайла.
    if (!пара.ConfigPath.empty())
      к.конфигурация = win::естьФайл(пара.ConfigPath) ? otchet::Конфигурация::НаМесте
                                                      : otchet::Конфигурация::БезФайла;
    ф.ключ = к;
  }
  const Сведения сведения = взятьСведения();
  ф.вход = сведения.вход;
  ф.оплаченоДо = сведения.оплаченоДо;
  ф.маршрут = проверкаМаршрута();
  // Latency is measured only through a working tunnel; otherwise the field keeps its default.
  if (ф.туннель) ф.задержка = замерЗадержки();
  ф.журнал = хвостЖурнала(25);
  ф.сеть = строкаКоманды(системнаяПрограмма("ipconfig"), {});
  return otchet::Собрать(ф);
}

void команда_диагностика(bool отправить) {
  const std::string отчёт = собратьОтчёт();
  // Printed before anything is sent, so the user has the text whatever happens to the sending.
  вывести(отчёт);
  if (!отправить) {
    вывести("Отправить этот отчёт в поддержку: zelk диагностика отправить\n");
    return;
  }
  // On this task: a command ends right after, and its own task would end with it.
  событиеСразу("info", "diag", отчёт, состояниеБезОстановки().ActiveUsi);
  // A status line, so that the tray's click also shows that it went.
  сообщить("Отчёт отправлен. Скажите в поддержке, что отправляли диагностику.");
}

std::string краткаяДиагностика() {
  const State s = состояниеБезОстановки();
  return otchet::Кратко(версия(), туннельРаботает(), s.ActiveUsi, s.СрокУслуги);
}

Готово отправитьЖурнал(const std::string &повод) {
  auto s = прочитатьСостояние();
  if (!s) return Сбой(s.error());
  const auto токен = s->Token();
  // A missing token and an empty one count alike as not signed in, and nothing is sent.
  if (!токен || токен->empty()) return Сбой("вход не выполнен — отправлять некуда");
  const std::string текст = chistka::Вычистить(хвостЖурнала(400));
  // Checked after scrubbing and on trimmed text, so a journal of nothing but white space makes no
  // request.
  if (osnova::Обрезать(текст).empty()) return Сбой("журнал пуст");
  // The device identifier comes from the same state as the token, so both describe one sign-in.
  const json тело = {{"device_id", признакУстройства(*s)},
                     {"platform", "windows"},
                     {"version", версия()},
                     {"povod", повод},
                     {"tekst", текст}};
  auto ответ = call("POST", "/v1/zhurnal", *токен, &тело);
  if (!ответ) return Сбой(ответ.error());
  return {};
}
