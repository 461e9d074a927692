/*
 * Keeps the installed version current while the tray runs. A scheduled pass fetches the offer,
 * shows it in the menu item and, when conditions allow, installs it through the action slot. A
 * prompt from outside takes a shorter way: it is limited by time and goes straight to the update
 * command in a background task.
 */
#include "bystroe-obnovlenie.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <utility>

#include "chasy/chasy.h"
#include "deystvie.h"
#include "otkat.h"
#include "store.h"
#include "update.h"
#include "uvedomlenie.h"
#include "zhurnal.h"

namespace {

using namespace std::chrono_literals;

constexpr auto периодПроверки = 6h;
// Together with the first fetch this gives up to 13 attempts and 60 s of pauses on the program's
// clock.
constexpr int повторовПриЗапуске = 12;
constexpr auto паузаПриЗапуске = 5s;
constexpr auto промежутокПризывов = 300s;

std::mutex замокПризыва;
std::optional<std::chrono::steady_clock::time_point> последнийПризыв;

void спать(std::chrono::milliseconds сколько) {
  chasy::Спать(сколько);
}

bool автообновлениеВключено() {
  // Read afresh: the menu switches it meanwhile. A state that cannot be read
  // counts as the default.
  const auto с = прочитатьСостояние();
  return !с || с->АвтоОбновлениеВключено();
}

} // namespace

Итог<obnova::Ответ>
узнатьСОжиданием(bool ждать, const std::function<Итог<obnova::Ответ>()> &узнать,
                 const std::function<void(std::chrono::seconds)> &спатьСтолько) {
  auto оффер = узнать();
  if (оффер || !ждать) return оффер;
  // Counting starts at 2 because the first fetch was made above, so the journal shows the real
  // attempt number, 13 at the latest.
  for (int попытка = 2; попытка <= повторовПриЗапуске + 1; ++попытка) {
    спатьСтолько(паузаПриЗапуске);
    оффер = узнать();
    if (оффер) {
      лог("обновление: сеть поднялась с %d-й попытки", попытка);
      return оффер;
    }
  }
  return оффер;
}

Итог<obnova::Ответ> узнатьОбновлениеСОжиданиемСети(bool ждать) {
  return узнатьСОжиданием(ждать, узнатьОбновление, [](std::chrono::seconds с) { спать(с); });
}

std::optional<std::string> проходПроверки(bool приЗапуске, lotok::Пункт пункт,
                                          const Итог<obnova::Ответ> &оффер) {
  const obnova::Сравнение с =
      оффер ? obnova::Сравнить(оффер->Версия, версия()) : obnova::Сравнение{};
  // No offer, a comparison not marked верно and a version that is not newer end alike: the plain
  // title returns and the remembered offer is cleared, so the menu never keeps a stale version.
  if (!оффер || !с.верно || с.знак <= 0) {
    пункт.ЗадатьЗаголовок("Проверить обновление");
    запомнитьПредложение("");
    return std::nullopt;
  }
  const std::string новая = оффер->Версия;
  пункт.ЗадатьЗаголовок("🔺 Обновить до " + новая);
  запомнитьПредложение(новая);
  // Rolled back here once: offered in the menu, never installed by itself.
  if (самаНеСтавится(новая)) {
    // Holds the last version reported, so repeated passes over the same rolled-back version write
    // one journal line. The return below also skips the notification.
    static std::string сказано;
    if (сказано != новая) лог("обновление: версия %s откатывалась — сама не ставлю", новая);
    сказано = новая;
    return новая;
  }
  уведомитьПроВерсиюОдинРаз(новая, "Вышла версия " + новая + ". Ставим обновление.");
  // At start the setting is not even read; later passes read it each time.
  if (приЗапуске || автообновлениеВключено()) {
    лог("обновление: ставлю %s поверх %s (при запуске=%v)", новая, версия(), приЗапуске);
    // The run reports itself: journal, notification, the window's line.
    действие([] { (void)команда_обновить({.молча = true, .сама = true}); });
  }
  return новая;
}

void проверятьОбновление(lotok::Пункт пункт) {
  // The flag is shared, so copies of the task see one value: the first pass takes true and leaves
  // false for the rest.
  каждые("проверятьОбновление", std::chrono::seconds(0), периодПроверки,
         [пункт, приЗапуске = std::make_shared<bool>(true)] {
           const bool первая = std::exchange(*приЗапуске, false);
           // The offer found is for the quick update, which asks by itself.
           (void)проходПроверки(первая, пункт, узнатьОбновлениеСОжиданиемСети(первая));
         });
}

bool приглашениеПринято(std::chrono::steady_clock::time_point сейчас) {
  std::lock_guard з(замокПризыва);
  // Check and store happen under one lock, so two simultaneous prompts cannot both pass. A refused
  // prompt does not move the mark: after one taken at 0 s, 299 s is refused and 300 s is taken.
  if (последнийПризыв && сейчас - *последнийПризыв < промежутокПризывов) return false;
  последнийПризыв = сейчас;
  return true;
}

void пораОбновиться() {
  if (!приглашениеПринято(chasy::Монотонно())) return;
  вФонеЗадача("быстрое обновление", [] {
    (void)команда_обновить({.молча = true, .сама = true}); // it journals its own outcome
    лог("быстрое обновление: проверено");
  });
}
