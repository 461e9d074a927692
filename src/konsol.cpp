#include "konsol.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "admin.h"
#include "akkaunt.h"
#include "api.h"
#include "autostart.h"
#include "bystroe-obnovlenie.h"
#include "chasy/chasy.h"
#include "diagnostika.h"
#include "doustanovka_windows.h"
#include "klyuchi.h"
#include "otzyv_windows.h"
#include "podklyuchenie.h"
#include "nomer/nomer.h"
#include "operacii.h"
#include "podbor_vhoda.h"
#include "podnyatie_windows.h"
#include "pomoshchnik.h"
#include "pomoshchnik_ustanovka.h"
#include "skorost.h"
#include "sluzhba_tunnelya_windows.h"
#include "soobshcheniya/soobshcheniya.h"
#include "smena_vhoda.h"
#include "sostoyanie.h"
#include "telemetry.h"
#include "tray.h"
#include "tunnel.h"
#include "udalenie_windows.h"
#include "update.h"
#include "uvedomlenie.h"
#include "vozrozhdenie_windows.h"
#include "vyvod.h"
#include "watchdog.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

std::vector<Команда> &таблица() {
  static std::vector<Команда> т;
  return т;
}

struct СтрокаПомощи {
  const char *форма;
  const char *описание;
};

constexpr СтрокаПомощи строкиПомощи[] = {
    {"вход <код>", "войти по коду из бота @veradoravuvi"},
    {"услуги", "показать свои услуги"},
    {"подключить [№]", "поднять туннель (без номера — выбранная услуга)"},
    {"отключить", "опустить туннель"},
    {"состояние", "что сейчас происходит"},
    {"проверить", "идёт ли трафик через туннель на самом деле"},
    {"скорость", "измерить приём и отдачу через туннель"},
    {"подобрать-вход", "замерить связь, сменить вход и вернуть прежний, если хуже"},
    {"трафик", "сколько прошло по дням за две недели"},
    {"автопродление", "вкл / выкл: продлевать ли услугу самому"},
    {"сменить-ключ", "выпустить новый ключ туннеля для этого компьютера"},
    {"выход", "забыть этот компьютер"},
    {"окно", "значок у часов (открывается и просто по двойному щелчку)"},
    {"автозапуск", "запускать значок вместе с Windows (вкл / выкл)"},
    {"обновить", "проверить и поставить новую версию"},
    {"диагностика", "собрать отчёт для поддержки (добавьте «отправить»)"},
    {"удалить", "убрать ZELK с компьютера (--оставить-вход: вход и ключи остаются)"},
};

} // namespace

void добавитьКоманду(std::string имя, std::string псевдоним, Обработчик обработчик, bool сПравами) {
  таблица().push_back({std::move(имя), std::move(псевдоним), std::move(обработчик), сПравами});
}

const Команда *найтиКоманду(std::string_view имя) {
  for (const auto &к : таблица())
    if (к.имя == имя || (!к.псевдоним.empty() && к.псевдоним == имя)) return &к;
  return nullptr;
}

void заполнитьТаблицуКоманд() {
  таблица().clear();
  добавитьКоманду("вход", "login", [](const Аргументы &а) {
    if (а.empty()) fatal("нужен код из бота: zelk вход ABC123");
    команда_вход(а[0]);
  });
  добавитьКоманду("услуги", "list", [](const Аргументы &) { команда_услуги(); });
  добавитьКоманду("подключить", "up", [](const Аргументы &а) { команда_подключить(аргЧисло(а)); });
  добавитьКоманду("отключить", "down", [](const Аргументы &) { команда_отключить(); });
  добавитьКоманду("трафик", "usage", [](const Аргументы &) { команда_трафик(); });
  добавитьКоманду("автопродление", "autobill",
                  [](const Аргументы &а) { команда_автопродление(аргСтрока(а)); });
  добавитьКоманду("состояние", "status", [](const Аргументы &) { команда_состояние(); });
  добавитьКоманду("проверить", "check", [](const Аргументы &) { команда_проверить(); });
  добавитьКоманду("скорость", "speed", [](const Аргументы &) { команда_скорость(); });
  добавитьКоманду("подобрать-вход", "pick", [](const Аргументы &) { команда_подобрать_вход(); });
  добавитьКоманду("сменить-вход", "switch", [](const Аргументы &) { команда_сменить_вход(); });
  добавитьКоманду("сменить-ключ", "rotate",
                  [](const Аргументы &а) { команда_сменить_ключ(аргЧисло(а)); });
  добавитьКоманду("выход", "logout", [](const Аргументы &) { команда_выход(); });
  добавитьКоманду("автозапуск", "autostart",
                  [](const Аргументы &а) { команда_автозапуск(аргСтрока(а)); });
  добавитьКоманду("обновить", "update", [](const Аргументы &) { команда_обновить_из_консоли(); });
  // Only the exact word sends: "Отправить" or "Send" prints the report alone.
  добавитьКоманду("диагностика", "diag", [](const Аргументы &а) {
    команда_диагностика(!а.empty() && (а[0] == "отправить" || а[0] == "send"));
  });
  добавитьКоманду("версия", "version", команда_версия);
  добавитьКоманду("доустановить", "finish-install",
                  [](const Аргументы &) { команда_доустановить(); });
  // Hidden: the installation script's own steps.
  добавитьКоманду("shortcut", "", [](const Аргументы &) { команда_ярлык(); });
  добавитьКоманду("path-add", "", [](const Аргументы &) { команда_в_путь(); });
  добавитьКоманду("tray-close", "", [](const Аргументы &) { команда_закрыть_значок(); });
  добавитьКоманду("uninstall-entry", "", [](const Аргументы &) { команда_запись_приложений(); });
  добавитьКоманду("удалить", "uninstall", [](const Аргументы &а) {
    const std::string ключ = аргСтрока(а);
    if (!ключ.empty() && ключ != "--оставить-вход" && ключ != "--keep-account")
      fatal(Ф("не знаю ключа %q: zelk удалить [--оставить-вход]", ключ));
    команда_удалить(!ключ.empty());
  });
  // The tray: "окно" shows the window at once, "tray" (autostart's form) does not.
  добавитьКоманду("окно", "", [](const Аргументы &) { команда_окно(true); });
  добавитьКоманду("tray", "", [](const Аргументы &а) {
    запомнитьВозрождения(а);
    команда_окно(false, std::ranges::any_of(а, [](const std::string &с) {
                   return с == ключПередачи || с == ключВозрождений;
                 }));
  });
#ifdef ZELK_RAZRABOTKA
  // Dev builds: a tray asked to crash, to try its way back.
  добавитьКоманду("test-crash", "", [](const Аргументы &а) { выйти(команда_испытатьСбой(а)); });
#endif
  // Hidden: the helper service's own run, its installation and removal, and
  // the elevated tunnel steps.
  constexpr bool сПравами = true;
  добавитьКоманду(
      "служба-работать", "", [](const Аргументы &) { команда_служба_работать(); }, сПравами);
  добавитьКоманду(
      "служба-поставить", "service-install", [](const Аргументы &) { команда_служба_поставить(); },
      сПравами);
  добавитьКоманду(
      "служба-снять", "service-remove",
      [](const Аргументы &а) { команда_служба_снять(!а.empty() && а[0] == "all"); }, сПравами);
  добавитьКоманду(
      "tunnel-remove", "", [](const Аргументы &) { выйти(снятьСлужбу()); }, сПравами);
  добавитьКоманду(
      "tunnel-install", "",
      [](const Аргументы &а) { выйти(а.empty() ? 1 : поставитьСлужбу(а[0])); }, сПравами);
}

void поставитьХуки() {
  поставитьХукиФатальной({.показатьОшибку = показатьОшибку,
                          .уведомитьОбОбрыве = уведомитьОбОбрыве,
                          // fatal's own flush: an unreadable state must not start a second fatal.
                          .слитьЖурналВОблако = [] { слитьЛогВОблако(true); }});
  поставитьОтправкуОблака([] { слитьЛогВОблако(); });
  поставитьПризывОбновиться(пораОбновиться);
  поставитьПередКончиной(поднятьЗаменуЗначка);
}

void завестиЧасы() {
#ifdef ZELK_RAZRABOTKA
  // Dev builds only: a simulated day runs every schedule faster. The release
  // build has no such setting at all.
  const std::string задано = win::переменная("ZELK_CHASY");
  if (задано.empty()) return;
  if (const auto у = chasy::Разобрать(задано)) chasy::Задать(*у);
#endif
}

void объявитьDPI() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32) return;
  using Контекст = BOOL(WINAPI *)(HANDLE);
  using ДпиСистемы = UINT(WINAPI *)();
  auto задать = reinterpret_cast<Контекст>(
      reinterpret_cast<void *>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // Per-monitor v2 is DPI_AWARENESS_CONTEXT -4.
  if (!задать || !задать(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)))) SetProcessDPIAware();
  auto дпи = reinterpret_cast<ДпиСистемы>(
      reinterpret_cast<void *>(GetProcAddress(user32, "GetDpiForSystem")));
  if (дпи) {
    const UINT d = дпи();
    if (d > 95) protsess::системныйDPI = d;
  }
}

namespace {

// A standard handle given by the starter that leads to a file or a pipe (a
// redirection, or the console front zelk.com passing its own): kept as it is.
bool данныйПоток(DWORD поток) {
  const HANDLE h = GetStdHandle(поток);
  if (!h || h == INVALID_HANDLE_VALUE) return false;
  const DWORD вид = GetFileType(h);
  return вид == FILE_TYPE_DISK || вид == FILE_TYPE_PIPE;
}

HANDLE открытьКонсоль(const wchar_t *имя) {
  return CreateFileW(имя, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

} // namespace

bool присоединитьКонсоль() {
  const bool свойВвод = данныйПоток(STD_INPUT_HANDLE);
  const bool свойВывод = данныйПоток(STD_OUTPUT_HANDLE);
  const bool свояОшибка = данныйПоток(STD_ERROR_HANDLE);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  if (!свойВывод)
    if (const HANDLE вывод = открытьКонсоль(L"CONOUT$"); вывод != INVALID_HANDLE_VALUE)
      SetStdHandle(STD_OUTPUT_HANDLE, вывод);
  if (!свойВвод)
    if (const HANDLE ввод = открытьКонсоль(L"CONIN$"); ввод != INVALID_HANDLE_VALUE)
      SetStdHandle(STD_INPUT_HANDLE, ввод);
  if (!свояОшибка) SetStdHandle(STD_ERROR_HANDLE, GetStdHandle(STD_OUTPUT_HANDLE));
  return true;
}

void нарядитьКонсоль() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

std::int64_t аргЧисло(const Аргументы &а) {
  if (а.empty()) return 0;
  const auto n = nomer::Услуги(а[0]);
  // Before the command does anything: such a number must not mean the selected service.
  if (!n) fatal(n.error().Текст());
  return *n;
}

std::string аргСтрока(const Аргументы &а) {
  return а.empty() ? std::string() : а[0];
}

std::string текстПомощи() {
  std::string т = Ф("ZELK для компьютера %s\n\n", версия());
  for (const auto &с : строкиПомощи) т += Ф("  zelk %-16s%s\n", с.форма, с.описание);
  т += "\nТуннель поднимается с правами администратора: запускайте из окна\n";
  т += "«Командная строка (администратор)».\n";
  return т;
}

void помощь() {
  вывести(текстПомощи());
}

void команда_версия(const Аргументы &) {
  вывести(Ф("ZELK для компьютера %s\n", версия()));
}

void точкаВхода(const Аргументы &аргументы) {
  try {
    if (!аргументы.empty()) присоединитьКонсоль();
    нарядитьКонсоль();
    if (аргументы.size() >= 2 && аргументы[0] == "install-msg") {
      вывести(soobshcheniya::Текст(аргументы[1]));
      return;
    }
    const Команда *найдена = аргументы.empty() ? nullptr : найтиКоманду(аргументы[0]);
    // A command uploads its journal when it ends, so the journal's task readies
    // the upload meanwhile. The usage text uploads nothing: it would only wait
    // on its way out for a start-up it never uses.
    if (найдена) поставитьПодготовкуОблака(подготовитьКлиентов);
    // A command that waits on the service says what for, instead of a silence.
    if (найдена) поставитьОжидание([](const std::string &т) { вывести(т + "\n"); });
    // Known before the journal opens: a privileged run opens its file otherwise.
    if (найдена && найдена->сПравами) protsess::сПравами = true;
    if (найдена && найдена->имя == "служба-работать") protsess::службой = true;
    запуститьЖурнал(аргументы);
#ifdef ZELK_RAZRABOTKA
    if (chasy::Во() != 1) лог("часы: идут в %v раз быстрее", chasy::Во());
#endif
    лог("команда: %s", аргументы.empty() ? std::string("(окно)") : аргументы[0]);
    // A raise killed half-way left its completed configuration behind. Only
    // the user's own runs remove it: a privileged one deletes nothing by path
    // in directories the user can write (a link there leads anywhere), and
    // the service clears its own leftovers itself.
    if (!найдена || !найдена->сПравами) убратьБрошеннуюНастройку();
    // The first answer the service gives this version confirms a fresh
    // update. Not in privileged runs: they touch no file the user can write.
    if (!найдена || !найдена->сПравами) поставитьПриПервомОтвете(подтвердитьОбновление);
    // Every start of the user's own closes WireGuard's own manager, which would
    // put a second icon by the clock.
    if (!protsess::сПравами) вФонеЗадача("менеджер WireGuard", спрятатьМенеджер);
    if (аргументы.empty()) {
      команда_окно(true);
      return;
    }
    if (!найдена) {
      помощь();
      // Asking for the usage is no mistake; any other unknown word is.
      static constexpr std::string_view просьбы[] = {"справка", "помощь", "help",
                                                     "--help",  "-h",     "/?"};
      if (std::ranges::find(просьбы, аргументы[0]) == std::end(просьбы))
        поставитьСтатус(Статус::НеТаВызвана);
      return;
    }
    найдена->обработчик(Аргументы(аргументы.begin() + 1, аргументы.end()));
    слитьЛогВОблако();
  } catch (...) {
    // The guard journals the stack; the status tells whoever ran the command.
    перехват("main");
    поставитьСтатус(Статус::Сломалась);
  }
}
