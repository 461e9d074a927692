// What the window shows: gathered from the state, the tunnel and the
// service, turned into texts by the package vid, and written into the controls.
#include <algorithm>
#include <limits>
#include <mutex>

#include "dlitelnost/dlitelnost.h"
#include "dlitelnost_windows.h"
#include "okno_vnutri.h"
#include "okno_windows.h"
#include "store.h"
#include "trafik/trafik.h"
#include "tunnel.h"
#include "vid/vid.h"
#include "vid/znachok.h"
#include "zhurnal.h"

using namespace raskladka;

void задатьЕстьУслуги(bool есть);

namespace {

// The view lock: one refresh at a time.
std::mutex замокВида;
// The facts the handlers and the live line read, under their own lock.
std::mutex замокФактов;
std::string трафик;
std::vector<Service> услуги;
std::int64_t нехватка = 0;

std::string длительностьСловами() {
  const auto сколько = держитсяС();
  return сколько ? dlitelnost::Словами(*сколько) : std::string();
}

std::int64_t всего(const std::vector<trafik::День> &дни) {
  __int128 с = 0;
  for (const auto &д : дни) с += д.Байт;
  return static_cast<std::int64_t>(
      std::clamp<__int128>(с, 0, std::numeric_limits<std::int64_t>::max()));
}

std::vector<Service> собратьДанныеОкна(vid::ВводОкна &в) {
  const auto s = прочитатьСостояние();
  const auto токен = s ? s->Token() : Итог<osnova::Тайна>(Сбой("вход не выполнен"));
  в.вошёл = токен && !osnova::Обрезать(*токен).empty();
  в.выбрана = s ? s->ActiveUsi : 0;
  в.работает = туннельРаботаетБыстро();
  if (в.работает) {
    отметитьПодключение();
    в.подключеноСколько = длительностьСловами();
  } else {
    снятьОтметкуПодключения();
  }
  if (!в.вошёл) return {};
  const osnova::Тайна t = *токен;
  auto счёт = apiMe(t);
  if (!счёт) {
    if (const apiError *о = какОтказ(счёт.error()); о && о->Code == 401) {
      в.вошёл = false;
      в.входОтвергнут = true;
    }
    return {};
  }
  в.счётПолучен = true;
  в.имяКлиента = счёт->имя;
  в.номерКлиента = счёт->номер;
  в.баланс = счёт->баланс;
  for (const Service &с : счёт->услуги) в.услуги.push_back(vid::УслугаИз(с));
  if (const auto с = apiСписание(t); с && с->сумма > 0) {
    в.списание = с->сумма;
    в.датаСписания = vid::СрокУслуги(с->дата);
  }
  const auto дни = apiПоДням(t);
  std::lock_guard з(замокФактов);
  if (дни && !дни->empty()) трафик = trafik::Кратко(всего(*дни));
  в.трафикЗаПериод = трафик;
  return счёт->услуги;
}

void нарисоватьОкно(const vid::ВводОкна &в, const vid::ВидОкна &вид) {
  текстОкна(Состояние, вид.состояние);
  текстОкна(Связь, вид.кнопка);
  текстОкна(ПодписьПоля, вид.подписьПоля);
  if (в.вошёл && вид.счётВерен) {
    {
      std::lock_guard з(замокФактов);
      нехватка = вид.нехватка;
    }
    текстОкна(Шапка, вид.шапка);
    okno::ПоказатьЭлемент(элементОкна(Оплата), вид.показатьОплату);
    const okno::Ручка список = элементОкна(Услуги);
    okno::Очистить(список);
    for (const std::string &строка : вид.строкиСписка) okno::ДобавитьСтроку(список, строка);
    if (вид.выбранный >= 0) okno::Выделить(список, вид.выбранный);
    текстОкна(Строка1, вид.строка1);
    текстОкна(Строка2, вид.строка2);
    if (вид.строка3ИзВида) текстОкна(Строка3, вид.строка3);
    перерисоватьПрограммы();
    okno::Включить(элементОкна(Связь), вид.связьДоступна);
    задатьЕстьУслуги(вид.естьУслуги);
  } else if (!в.вошёл) {
    текстОкна(Шапка, вид.шапка);
    текстОкна(Строка1, "");
    текстОкна(Строка2, "");
    текстОкна(Строка3, "");
  }
  текстОкна(Подсказка, вид.подсказка);
  разложить(в.вошёл);
}

} // namespace

std::string трафикЗаПериод() {
  std::lock_guard з(замокФактов);
  return трафик;
}

std::vector<Service> запомненныеУслуги() {
  std::lock_guard з(замокФактов);
  return услуги;
}

std::int64_t запомненнаяНехватка() {
  std::lock_guard з(замокФактов);
  return нехватка;
}

void обновитьОкно() {
  if (!ручкаОкна()) return;
  std::lock_guard з(замокВида);
  vid::ВводОкна в;
  std::vector<Service> полученные = собратьДанныеОкна(в);
  const vid::ВидОкна вид = vid::Собрать(в);
  if (вид.самВыбран != 0) {
    if (auto s = прочитатьСостояние()) {
      s->ActiveUsi = вид.самВыбран;
      if (saveState(*s)) лог("окно: единственная услуга %d выбрана сама", вид.самВыбран);
    }
  }
  if (вид.счётВерен) {
    std::lock_guard ф(замокФактов);
    услуги = std::move(полученные);
  }
  нарисоватьОкно(в, вид);
}

void обновитьСостояниеСвязи() {
  std::lock_guard з(замокВида);
  if (туннельРаботаетБыстро()) {
    отметитьПодключение();
    const std::string сколько = длительностьСловами();
    текстОкна(Состояние, сколько.empty() ? "Защищено" : "Защищено · " + сколько);
    текстОкна(Связь, "Отключить");
  } else {
    снятьОтметкуПодключения();
    текстОкна(Состояние, "Не подключено");
    текстОкна(Связь, "Подключить");
  }
}
