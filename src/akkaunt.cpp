#include "akkaunt.h"

#include <algorithm>
#include <limits>

#include "dlitelnost/dlitelnost.h"
#include "klient-imya.h"
#include "vyvod.h"
#include "oshibki/oshibki.h"
#include "telemetry.h"
#include "trafik/trafik.h"
#include "uslugi.h"
#include "zhurnal.h"

namespace {

constexpr int ширинаПолоски = 20;

bool цифра(char c) {
  return c >= '0' && c <= '9';
}

bool одноИз(std::string_view слово, std::initializer_list<std::string_view> слова) {
  return std::find(слова.begin(), слова.end(), слово) != слова.end();
}

std::string словоСостояния(std::string_view состояние) {
  if (состояние == "BLOCK") return "приостановлена (чаще всего — ноль на счету)";
  if (состояние == "PROGRESS") return "оформляется";
  return std::string(состояние);
}

} // namespace

std::string показанноеИмя(const Service &с) {
  return с.Label.empty() ? с.Name : с.Label;
}

std::string словоВида(std::string_view вид) {
  if (вид == "app") return "приложение";
  if (вид == "mobile") return "телефон";
  if (вид == "router") return "роутер";
  if (вид == "desktop") return "компьютер";
  return "—";
}

std::string показаннаяДата(std::string_view срок) {
  if (срок.size() <= 9) return std::string(срок);
  // The rewrite picks bytes: a text whose first ten are not all ASCII is no
  // date, and cutting it would split its characters.
  for (size_t i = 0; i < 10; ++i)
    if (static_cast<unsigned char>(срок[i]) >= 0x80) return std::string(срок);
  return Ф("%s.%s.%s", срок.substr(8, 2), срок.substr(5, 2), срок.substr(0, 4));
}

std::string заголовокСчёта(const std::string &имя, std::int64_t номер) {
  const std::string заголовок = имя.empty() ? std::string("Ваш VPN") : имя;
  return номер > 0 ? Ф("%s · №%d", заголовок, номер) : заголовок;
}

std::string обрезатьДо(std::string_view текст, size_t предел) {
  if (предел == 0 || osnova::ДлинаВСимволах(текст) <= предел) return std::string(текст);
  return osnova::ПервыеСимволы(текст, предел - 1) + "…";
}

std::string строкаУслуги(const Service &с, std::int64_t выбрана) {
  std::string пометка;
  if (выбрана > 0 && с.Usi == выбрана) пометка = "  ← выбрана";
  if (!с.Автопродление && с.Status == "ACTIVE") пометка += "  (не продлевается сама)";
  return Ф("  №%-6d %-30s %-9s %-8s до %s%s\n", с.Usi, обрезатьДо(показанноеИмя(с), 30),
           словоВида(с.Kind), с.Status, показаннаяДата(с.Expire), пометка);
}

std::string текстУслуг(const Учётка &у, std::int64_t выбрана) {
  std::string т = Ф("%s · баланс %.0f руб.\n\n", заголовокСчёта(у.имя, у.номер), у.баланс);
  if (у.услуги.empty()) return т + "Услуг для приложения нет. Оформите её в боте @veradoravuvi.\n";
  for (const auto &с : у.услуги) т += строкаУслуги(с, выбрана);
  return т + "\nПодключить:  zelk подключить <№>\n";
}

std::string текстРазбора(const Разбор &р) {
  std::string т = р.НаСвязи ? "Сервер видит ваше подключение на входе.\n"
                            : "Сервер НЕ видит вашего подключения на входе.\n";
  if (р.ЕстьРукопожатие)
    т += "Последний обмен с входом: " + dlitelnost::давно(р.РукопожатиеСек) + "\n";
  if (!р.Трафик.empty()) т += "Всего прошло: " + р.Трафик + "\n";
  if (!р.Состояние.empty() && р.Состояние != "ACTIVE")
    т += "Услуга: " + словоСостояния(р.Состояние) + "\n";
  if (!р.Вывод.empty()) т += р.Вывод + "\n";
  return т;
}

std::string меткаДня(std::string_view день) {
  if (день.size() != 10) return std::string(день);
  for (size_t i = 0; i < день.size(); ++i) {
    const bool черта = i == 4 || i == 7;
    if (черта ? день[i] != '-' : !цифра(день[i])) return std::string(день);
  }
  return Ф("%s.%s", день.substr(8, 2), день.substr(5, 2));
}

int длинаПолоски(std::int64_t байт, std::int64_t наибольший) {
  if (наибольший < 1 || байт < 1) return 0;
  // In 128 bits: a day of more than 2^63/20 bytes must not wrap round.
  const __int128 n = static_cast<__int128>(байт) * ширинаПолоски / наибольший;
  return static_cast<int>(std::clamp<__int128>(n, 1, ширинаПолоски));
}

std::string полоска(std::int64_t байт, std::int64_t наибольший) {
  const int n = длинаПолоски(байт, наибольший);
  return std::string(n, '#') + std::string(ширинаПолоски - n, '.');
}

std::string текстТрафика(const std::vector<trafik::День> &дни) {
  std::int64_t наибольший = 0;
  __int128 всего = 0;
  for (const auto &д : дни) {
    наибольший = std::max(наибольший, д.Байт);
    всего += д.Байт;
  }
  constexpr auto верх = std::numeric_limits<std::int64_t>::max();
  constexpr auto низ = std::numeric_limits<std::int64_t>::min();
  const auto сумма = static_cast<std::int64_t>(std::clamp<__int128>(всего, низ, верх));
  std::string т = "Трафик по дням (всего за период: " + trafik::Кратко(сумма) + ")\n";
  for (const auto &д : дни)
    т += Ф("  %s  %s  %s\n", меткаДня(д.Дата), полоска(д.Байт, наибольший), trafik::Кратко(д.Байт));
  return т;
}

void команда_вход(const std::string &код) {
  if (auto г = войтиПоКоду(код); !г) fatal(г.error().Текст());
  вывести("Вход выполнен.\n");
  команда_услуги();
}

void команда_услуги() {
  State s = loadState();
  const std::string т = токен(s);
  auto учётка = apiMe(т);
  if (!учётка) fatal(учётка.error().Текст());
  запомнитьКлиента(s, учётка->имя, учётка->номер);
  вывести(текстУслуг(*учётка, s.ActiveUsi));
}

void показатьРазборСервера() {
  const State s = loadState();
  const std::string т = токен(s);
  if (т.empty() || s.ActiveUsi <= 0) return;
  auto разбор = apiРазбор(т, s.ActiveUsi);
  if (!разбор) {
    лог("разбор с сервера не получен: %v", разбор.error());
    return;
  }
  вывести(текстРазбора(*разбор));
}

void команда_проверить() {
  показатьРазборСервера();
  auto кто = apiWhoami();
  if (!кто) {
    вывести("Не удалось спросить сервер: " + кто.error().Текст() + "\n");
    return;
  }
  if (кто->exit.empty()) {
    вывести("Сервер не назвал ожидаемый выход — проверить нечем.\n");
    return;
  }
  вывести(Ф("Сервер видит нас как %s, ожидаемый выход %s\n", кто->ip, кто->exit));
  вывести(кто->ip == кто->exit
              ? "Защищено: трафик идёт через туннель.\n"
              : "Трафик идёт МИМО туннеля. Проверьте, что туннель поднят: zelk состояние\n");
}

void команда_автопродление(const std::string &слово) {
  const State s = loadState();
  const auto выбор = услугаИВход(s);
  if (!выбор) return;
  const std::string с = osnova::ВНижнийРегистр(osnova::Обрезать(слово));
  bool вкл;
  if (одноИз(с, {"on", "да", "вкл", "включить"}))
    вкл = true;
  else if (одноИз(с, {"off", "нет", "выкл", "выключить"}))
    вкл = false;
  else {
    вывести("Как пользоваться: zelk автопродление вкл  (или выкл)\n");
    return;
  }
  auto итог = apiАвтопродление(выбор->токен, выбор->usi, вкл);
  if (!итог) {
    вывести("Не удалось изменить: " + oshibki::Попонятнее(итог.error().Текст()) + "\n");
    return;
  }
  // What the server says it now does, which need not be what was asked.
  вывести(*итог ? "Автопродление включено — деньги спишутся сами, услуга не прервётся.\n"
                : "Автопродление выключено — по окончании срока услуга остановится.\n");
  событие("info", "avtobill", Ф("автопродление=%v", *итог), выбор->usi);
}

void команда_трафик() {
  const State s = loadState();
  const std::string т = токен(s);
  if (т.empty()) {
    вывести("Сначала войдите: zelk вход КОД\n");
    return;
  }
  auto дни = apiПоДням(т);
  if (!дни) {
    вывести("Не удалось получить историю: " + oshibki::Попонятнее(дни.error().Текст()) + "\n");
    return;
  }
  if (дни->empty()) {
    вывести("Истории пока нет — она появится после первых подключений.\n");
    return;
  }
  вывести(текстТрафика(*дни));
}

std::optional<ВыбраннаяУслуга> услугаИВход(const State &s) {
  if (s.ActiveUsi <= 0) {
    вывести("Сначала выберите услугу: zelk услуги\n");
    return std::nullopt;
  }
  std::string т = токен(s);
  if (т.empty()) {
    вывести("Сначала войдите: zelk вход КОД\n");
    return std::nullopt;
  }
  return ВыбраннаяУслуга{.usi = s.ActiveUsi, .токен = std::move(т)};
}
