#include "podklyuchenie.h"

#include <windows.h>

#include <chrono>
#include <future>
#include <memory>

#include "admin.h"
#include "api.h"
#include "autostart.h"
#include "klyuchi.h"
#include "kanal/kanal.h"
#include "komanda_windows.h"
#include "konfig/konfig.h"
#include "okno_windows.h"
#include "osnova/tayna.h"
#include "vyvod.h"
#include "oshibki/oshibki.h"
#include "podnyatie_windows.h"
#include "pomoshchnik_klient.h"
#include "pomoshchnik_ustanovka.h"
#include "programmy_windows.h"
#include "store.h"
#include "telemetry.h"
#include "tunnel.h"
#include "ustanovka_wireguard.h"
#include "uvedomlenie.h"
#include "uslugi.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

const Ошибка помощникНеУстановлен = Ошибка::Особая("помощник не установлен");

namespace {

std::atomic<bool> помощникПредлагали{false};

// A raise waits this long for another one to end (which may sit at a consent
// prompt) before it gives up.
constexpr std::chrono::minutes ожиданиеДругогоПодъёма{2};
// A command-line run waits this long for the program rules at the end of a raise.
constexpr std::chrono::minutes ожиданиеПравил{2};

// The rewrite of the program rules that this thread's preparation started.
thread_local std::shared_future<void> правилаПодъёма;

// The prepared file never outlives the raise, whichever way it ends.
class ПодготовленнаяУйдёт {
public:
  ~ПодготовленнаяУйдёт() {
    if (!путь.empty()) удалитьПодготовленную(путь);
  }
  std::string путь;
};

// The rules are rewritten beside the raise, but a command-line run ends when
// its command returns, and with it the programs it waits for: the rules would
// be left removed and not added again. So on the command line the raise waits
// for the rewrite before it returns; the tray lives on and need not.
class ПравилаДождутся {
public:
  ПравилаДождутся() { правилаПодъёма = {}; }
  ~ПравилаДождутся() {
    if (protsess::режимЗначка || !правилаПодъёма.valid()) return;
    if (правилаПодъёма.wait_for(ожиданиеПравил) != std::future_status::ready)
      лог("программы: правила всё ещё переписываются — дальше не жду");
  }
};

std::unexpected<Ошибка> сбойПерехода(const char *этап, const Ошибка &причина) {
  return Сбой(Ошибка(причина.Текст()).СПричиной(причина).СДанными(ошибкаПерехода{этап}));
}

} // namespace

Итог<osnova::Тайна> подготовить(const std::string &путьКонфигурации, const std::string &ключ) {
  auto текст = win::прочитатьФайл(путьКонфигурации);
  if (!текст) return Сбой(текст.error());
  const bool строгий = loadState().СтрогийРежим();
  osnova::Тайна полный = konfig::Sobrat(*текст, ключ, строгий);
  // Every road hands WireGuard only what the helper would take.
  if (const auto отказ = konfig::Proverit(полный)) return Сбой(*отказ);
  лог(строгий ? "туннель: строгий режим — трафик мимо VPN запрещён"
              : "туннель: домашняя сеть выведена из VPN");
  auto конец = std::make_shared<std::promise<void>>();
  правилаПодъёма = конец->get_future().share();
  вФонеЗадача("программы", [конец] {
    // Given also when the rewrite crashes: its guard catches the crash after this.
    struct Сигнал {
      std::promise<void> &п;
      ~Сигнал() { п.set_value(); }
    } сигнал{*конец};
    применитьСписокПрограмм();
  });
  return полный;
}

Итог<std::string> записатьПодготовленную(const osnova::Тайна &полный) {
  const std::string путь = путьПодготовленной();
  if (auto з = win::записатьФайл(путь, полный); !з) {
    удалитьПодготовленную(путь);
    return Сбой(з.error());
  }
  return путь;
}

Готово поднятьЧерезПомощника(const osnova::Тайна &полный) {
  const bool установлен = помощникУстановлен();
  if (установлен && !помощникРаботает()) {
    строкаКоманды(системнаяПрограмма("sc"), {"start", службаПомощника});
    Sleep(1000);
  }
  if (!помощникРаботает()) {
    лог("помощник: не работает (установлен=%v)", установлен);
    if (помощникПредлагали.exchange(true)) {
      лог("помощник: в этот запуск уже предлагали — иду прежним путём");
      return Сбой(помощникНеУстановлен);
    }
    if (auto поставлен = поставитьПомощника(); !поставлен) {
      лог("помощник не поставлен: %v — работаю прежним путём", поставлен.error());
      return Сбой(помощникНеУстановлен);
    }
  }
  if (auto ответ = черезПомощника(std::string(kanal::Поднять), полный); !ответ) return ответ;
  if (win::ждатьПока(туннельРаботает, std::chrono::seconds(15), std::chrono::milliseconds(500)))
    return {};
  return Сбой("помощник ответил, но туннель не запустился");
}

Готово установитьСПравами(const std::string &подготовленный) {
  const auto код = черезСебяСПравами({"tunnel-install", подготовленный});
  лог("туннель: UAC-установка -> код=%d e=%v", код.value_or(-1),
      код ? std::string() : код.error().Текст());
  if (!код) {
    if (код.error().Есть(правНеДождались))
      return Сбой(Ошибка("установка туннеля с правами не закончилась вовремя — нажмите "
                         "«Подключить» ещё раз")
                      .СПричиной(код.error()));
    // The cause stays reachable: a prompt held back in the background is not a refusal.
    return Сбой(Ошибка("подключение отменено (нет согласия на права администратора)")
                    .СПричиной(код.error()));
  }
  if (*код == 3)
    return Сбой("Прежнее подключение Windows ещё не убрала до конца. Перезагрузите компьютер и "
                "нажмите «Подключить» "
                "снова.");
  if (*код != 0) return СбойФ("установка туннеля вернула код %d", *код);
  return {};
}

Готово поднять(const std::string &путьКонфигурации, const std::string &ключ) {
  if (wireguardExe().empty()) {
    if (auto установка = установитьWireGuard(); !установка)
      return СбойФ("WireGuard не установлен, и поставить автоматически не вышло: %s",
                   установка.error().Текст());
    if (wireguardExe().empty())
      return Сбой("WireGuard установлен, но пока не виден — нажмите «Подключить» ещё раз");
  }
  const ПравилаДождутся правила;
  // From here to the end of the raise the prepared file is ours: the mutex
  // tells every other start of the program not to remove it.
  const auto замок = ЗамокПодъёма::Взять(ожиданиеДругогоПодъёма);
  if (!замок) return Сбой(замок.error());
  auto полный = подготовить(путьКонфигурации, ключ);
  if (!полный) return Сбой(полный.error());
  auto помощник = поднятьЧерезПомощника(*полный);
  if (!помощник) {
    if (!помощник.error().Есть(помощникНеУстановлен)) {
      лог("помощник не поднял туннель: %v — поднимаю прежним путём", помощник.error());
      событие("error", "pomoshchnik_sboy", помощник.error().Текст(), loadState().ActiveUsi);
    }
    опустить();
    // WireGuard's installer and the elevated run read the configuration from
    // a file; the helper's pipe carries it from memory.
    ПодготовленнаяУйдёт уйдёт;
    auto записан = записатьПодготовленную(*полный);
    if (!записан) return Сбой(записан.error());
    const std::string путь = *записан;
    уйдёт.путь = путь;
    const ОбщийВывод прямо = общийВывод(команда(wireguardExe(), {"/installtunnelservice", путь}));
    const std::string вывод(osnova::Обрезать(прямо.вывод));
    лог("туннель: установка службы напрямую -> err=%v out=%q",
        прямо.сбой ? прямо.сбой->Текст() : std::string("<nil>"), вывод);
    if (прямо.сбой) {
      лог("туннель: пробую через UAC");
      const auto сПравами = установитьСПравами(путь);
      if (!сПравами && сПравами.error().Есть(нужноСогласие))
        return Сбой(Ошибка("не удалось поднять туннель: " + нужноСогласие.Текст())
                        .СПричиной(сПравами.error()));
      if (!сПравами)
        return Сбой("не удалось поднять туннель: " +
                    oshibki::Попонятнее(!вывод.empty() ? вывод : сПравами.error().Текст()));
    }
  }
  лог("туннель поднят");
  маршрутСменился();
  спрятатьМенеджер();
  вывести("Туннель поднят. Проверить: zelk состояние\n");
  return {};
}

Готово перейтиНаКонфигурацию(State &s, std::int64_t usi, const Pair &пара,
                             const Binding &привязка) {
  // Everything that can refuse the new configuration comes before the first
  // change: a refused one leaves the stored configuration, the pair's
  // generation and the running tunnel as they were.
  const auto ключ = пара.PrivateKey(usi);
  if (!ключ) return сбойПерехода("ключ", ключ.error());
  {
    const osnova::Тайна полный = konfig::Sobrat(привязка.Config, *ключ, loadState().СтрогийРежим());
    if (const auto отказ = konfig::Proverit(полный))
      return сбойПерехода("проверка", Ошибка(*отказ));
  }
  if (auto с = сохранитьКонфигурацию(s, usi, пара, привязка); !с)
    return сбойПерехода("сохранить", с.error());
  if (auto п = поднять(s.Pairs.at(usi).ConfigPath, *ключ); !п)
    return сбойПерехода("поднять", п.error());
  return {};
}

void автоподнятьПриСтарте() {
  const State s = loadState();
  if (s.ActiveUsi == 0 || !s.ХочетБытьПодключённым() || туннельРаботает()) return;
  if (службаЕсть()) {
    const ОбщийВывод запуск =
        общийВывод(команда(системнаяПрограмма("sc"), {"start", службаТуннеля}));
    лог("автоподъём: запуск службы -> err=%v out=%q",
        запуск.сбой ? запуск.сбой->Текст() : std::string("<nil>"),
        osnova::Обрезать(osnova::изOEM(запуск.вывод)));
    if (win::ждатьПока(туннельРаботает, std::chrono::seconds(10), std::chrono::seconds(1))) {
      лог("автоподъём: туннель поднят при запуске");
      маршрутСменился();
      уведомить("ZELK", "Подключение восстановлено.");
      return;
    }
  } else {
    лог("автоподъём: служба туннеля не установлена — нужен «Подключить»");
  }
  уведомить("ZELK", "Туннель выключен. Нажмите «Подключить» в значке у часов.");
}

void команда_подключить(std::int64_t n) {
  лог("подключение: услуга=%d", n);
  State s = loadState();
  const osnova::Тайна т = токен(s);
  const std::int64_t usi = n != 0 ? n : s.ActiveUsi;
  if (usi == 0) {
    if (protsess::режимЗначка) {
      // The window lets the user choose one; background work opens no window.
      if (!вФоне()) показатьОкно();
      throw Паника{"нужна услуга"};
    }
    fatal("укажите услугу: zelk подключить <№>");
  }
  if (const auto п = s.Pairs.find(usi); п != s.Pairs.end() && !п->second.PrivSealed.empty())
    освежитьКонфигурацию(s, т, usi, п->second);
  else
    первыйКлюч(s, т, usi);
  s = loadState();
  const Pair пара = s.Pairs.count(usi) ? s.Pairs.at(usi) : Pair{};
  if (пара.ConfigPath.empty()) fatal("нет конфигурации для этой услуги");
  if (пара.ConfigGen != пара.Generation)
    fatal(
        "сохранённая конфигурация от другого поколения ключа — подключитесь при связи с сервером");
  const auto ключ = пара.PrivateKey(usi);
  if (!ключ) fatal(ключ.error().Текст());
  s.ActiveUsi = usi;
  s.ЗадатьХочетПодключение(true);
  if (auto с = saveState(s); !с) fatal(с.error().Текст());
  if (auto п = поднять(пара.ConfigPath, *ключ); !п) {
    событие("error", "connect_failed", п.error().Текст(), usi);
    fatal(п.error().Текст());
  }
  событие("info", "connect_ok", "туннель поднят", usi);
  // The user's own connect is the click that background work waited for.
  if (protsess::безПодсказок.load() == 0) protsess::ждётСогласия = false;
  автозапускПоУмолчанию();
}

void команда_отключить() {
  // Switched off on purpose: nothing waits for a click to raise it any more.
  if (protsess::безПодсказок.load() == 0) protsess::ждётСогласия = false;
  State s = loadState();
  s.ЗадатьХочетПодключение(false);
  // The tunnel goes down all the same; an unsaved wish only lets the next
  // tray start raise it again.
  (void)saveState(s);
  опустить();
}
