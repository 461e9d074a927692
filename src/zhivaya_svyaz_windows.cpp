// The window's live link line: rates, the server's response time and a
// quality word every 2 seconds while the window is shown (not minimised) and
// the tunnel runs; the pick button with an advice when the link stays slow.
// The tunnel is asked of the service manager, never of a started sc: at one
// pass every 2 seconds an sc process each time would be most of its cost.
#include <windows.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "chasy/chasy.h"
#include "api.h"
#include "imena.h"
#include "kachestvo/kachestvo.h"
#include "okno_vnutri.h"
#include "okno_windows.h"
#include "store.h"
#include "telemetry.h"
#include "trafik/trafik.h"
#include "tunnel.h"
#include "win/adapter.h"
#include "zhurnal.h"

using namespace raskladka;
using Часы = std::chrono::steady_clock;

namespace {

// Reset also by the pick button's task.
std::mutex замокМедленных;
kachestvo::Счётчик медленные;

struct Замер {
  Часы::time_point когда;
  std::uint64_t принято, отправлено;
};

} // namespace

void сброситьМедленные() {
  std::lock_guard з(замокМедленных);
  медленные.Сброс();
}

std::int64_t откликСервера() {
  // Raced as every call is: a base that drops its packets costs the stagger,
  // not the time limit, and the line is not held for minutes.
  const auto начало = Часы::now();
  if (!опросить("/v1/health", базыВызова())) return -1;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Часы::now() - начало).count();
}

void живаяСвязь() {
  std::int64_t проверок = 0, неудач = 0;
  std::optional<Замер> прошлый;
  СбоиПроходов сбои;
  for (;;) {
    chasy::Спать(std::chrono::seconds(2));
    const okno::Ручка р = ручкаОкна();
    if (!р) return;
    if (!okno::Видно(р)) continue;
    // a pass that broke off is journalled by its guard; the next runs all the same
    (void)пройти("окно:связь", сбои, [&] {
      if (!туннельРаботаетБыстро()) {
        сброситьМедленные();
        проверок = неудач = 0;
        if (!osnova::Обрезать(прочитатьТекст(Живая)).empty()) {
          текстОкна(Живая, "");
          разложить(true);
        }
        прошлый.reset();
        return;
      }
      const auto счётчики = win::счётчикиАдаптера(имяТуннеля);
      const std::int64_t е = откликСервера();
      ++проверок;
      if (е == -1) ++неудач;
      const std::int64_t потери = неудач * 100 / проверок;
      const auto сейчас = Часы::now();

      std::string скорости;
      if (счётчики && прошлый) {
        const double секунд = std::chrono::duration<double>(сейчас - прошлый->когда).count();
        const auto скорость = [&](std::uint64_t было, std::uint64_t стало) {
          return kachestvo::Скорость(static_cast<double>(стало - было) / секунд);
        };
        скорости = "↓ " + скорость(прошлый->принято, счётчики->принято) + "   ↑ " +
                   скорость(прошлый->отправлено, счётчики->отправлено) + "   · ";
      }
      const std::string живая = скорости +
                                (е == -1 ? std::string("отклика нет") : Ф("отклик %d мс", е)) +
                                " · качество: " + kachestvo::Оценка(е, потери);
      const bool былаПуста = osnova::Обрезать(прочитатьТекст(Живая)).empty();
      текстОкна(Живая, живая);
      if (былаПуста) разложить(true);

      if (счётчики) {
        const auto кратко = [](std::uint64_t байт) {
          return trafik::Кратко(static_cast<std::int64_t>(байт));
        };
        std::string строка =
            "За сеанс: ↓ " + кратко(счётчики->принято) + "   ↑ " + кратко(счётчики->отправлено);
        if (const std::string период = трафикЗаПериод(); !период.empty())
          строка += "   · за период " + период;
        текстОкна(Строка3, строка);
        прошлый = Замер{сейчас, счётчики->принято, счётчики->отправлено};
      }

      bool совет;
      {
        std::lock_guard з(замокМедленных);
        совет = медленные.Учесть(kachestvo::Плохо(е, потери));
      }
      if (совет) {
        текстОкна(Подсказка,
                  "Связь медленная. Нажмите «Подобрать вход» — программа сама найдёт быстрее.");
        показатьПодбор(true);
        const auto s = прочитатьСостояние();
        событие("warn", "slow_link", Ф("отклик %d мс, потери %d%%", е, потери),
                s ? s->ActiveUsi : 0);
      }
    });
  }
}
