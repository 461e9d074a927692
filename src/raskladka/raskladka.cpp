/*
 * Turns already parsed account, analysis and traffic records into the text that commands print.
 * The functions keep no state between calls, so they can be called in any order. The listings are
 * built from small helpers: a services listing makes one row per service, and both the row and the
 * selected-service block take their name, kind and date from the same helpers. The traffic history
 * needs the largest day before it can draw a bar, so it goes over the days twice. Values the
 * helpers do not recognise mostly pass through as they came.
 */
#include "raskladka/raskladka.h"

#include <algorithm>
#include <limits>

#include "dlitelnost/dlitelnost.h"
#include "osnova/format.h"
#include "osnova/tekst.h"

namespace raskladka {

using osnova::Ф;

namespace {

constexpr int ширинаПолоски = 20;

bool цифра(char c) {
  return c >= '0' && c <= '9';
}

// A state with no wording here is shown as received, so a new one still reaches the user.
std::string словоСостояния(std::string_view состояние) {
  if (состояние == "BLOCK") return "приостановлена (чаще всего — ноль на счету)";
  if (состояние == "PROGRESS") return "оформляется";
  return std::string(состояние);
}

} // namespace

std::string ПоказанноеИмя(const otvety::Service &с) {
  return с.Label.empty() ? с.Name : с.Label;
}

std::string СловоВида(std::string_view вид) {
  if (вид == "app") return "приложение";
  if (вид == "mobile") return "телефон";
  if (вид == "router") return "роутер";
  if (вид == "desktop") return "компьютер";
  return "—";
}

std::string ПоказаннаяДата(std::string_view срок) {
  // At least ten bytes are needed by the loop and the three cuts below.
  if (срок.size() <= 9) return std::string(срок);
  // The rewrite picks bytes: a text whose first ten are not all ASCII is no
  // date, and cutting it would split its characters.
  for (size_t i = 0; i < 10; ++i)
    if (static_cast<unsigned char>(срок[i]) >= 0x80) return std::string(срок);
  // Only the first ten bytes are used, so "2025-03-07T10:00" gives "07.03.2025"; the separators
  // are not checked, unlike in МеткаДня.
  return Ф("%s.%s.%s", срок.substr(8, 2), срок.substr(5, 2), срок.substr(0, 4));
}

std::string ЗаголовокСчёта(const std::string &имя, std::int64_t номер) {
  const std::string заголовок = имя.empty() ? std::string("Ваш VPN") : имя;
  return номер > 0 ? Ф("%s · №%d", заголовок, номер) : заголовок;
}

std::string ОбрезатьДо(std::string_view текст, size_t предел) {
  // A limit of 0 means no limit, and returning here also keeps предел - 1 from wrapping. With 30,
  // a text of 31 characters becomes 29 and the ellipsis, 30 in all.
  if (предел == 0 || osnova::ДлинаВСимволах(текст) <= предел) return std::string(текст);
  return osnova::ПервыеСимволы(текст, предел - 1) + "…";
}

std::string СтрокаУслуги(const otvety::Service &с, std::int64_t выбрана) {
  std::string пометка;
  // Without the test above 0, a record numbered 0 would be marked when nothing is selected.
  if (выбрана > 0 && с.Usi == выбрана) пометка = "  ← выбрана";
  if (!с.Автопродление && с.Status == "ACTIVE") пометка += "  (не продлевается сама)";
  return Ф("  №%-6d %-30s %-9s %-8s до %s%s\n", с.Usi, ОбрезатьДо(ПоказанноеИмя(с), 30),
           СловоВида(с.Kind), с.Status, ПоказаннаяДата(с.Expire), пометка);
}

std::string ТекстУслуг(const otvety::Учётка &у, std::int64_t выбрана) {
  std::string т = Ф("%s · баланс %.0f руб.\n\n", ЗаголовокСчёта(у.имя, у.номер), у.баланс);
  if (у.услуги.empty()) return т + "Услуг для приложения нет. Оформите её в боте @veradoravuvi.\n";
  for (const auto &с : у.услуги) т += СтрокаУслуги(с, выбрана);
  return т + "\nПодключить:  zelk подключить <№>\n";
}

std::string ТекстРазбора(const otvety::Разбор &р) {
  std::string т = р.НаСвязи ? "Сервер видит ваше подключение на входе.\n"
                            : "Сервер НЕ видит вашего подключения на входе.\n";
  if (р.ЕстьРукопожатие)
    т += "Последний обмен с входом: " + dlitelnost::давно(р.РукопожатиеСек) + "\n";
  if (!р.Трафик.empty()) т += "Всего прошло: " + р.Трафик + "\n";
  // An empty or ACTIVE state adds no line.
  if (!р.Состояние.empty() && р.Состояние != "ACTIVE")
    т += "Услуга: " + словоСостояния(р.Состояние) + "\n";
  if (!р.Вывод.empty()) т += р.Вывод + "\n";
  return т;
}

std::string МеткаДня(std::string_view день) {
  if (день.size() != 10) return std::string(день);
  for (size_t i = 0; i < день.size(); ++i) {
    const bool черта = i == 4 || i == 7;
    // Only the shape is checked, not the calendar: "2025-99-99" gives "99.99".
    if (черта ? день[i] != '-' : !цифра(день[i])) return std::string(день);
  }
  return Ф("%s.%s", день.substr(8, 2), день.substr(5, 2));
}

int ДлинаПолоски(std::int64_t байт, std::int64_t наибольший) {
  // Also keeps the division below away from zero.
  if (наибольший < 1 || байт < 1) return 0;
  // In 128 bits: a day of more than 2^63/20 bytes must not wrap round.
  const __int128 n = static_cast<__int128>(байт) * ширинаПолоски / наибольший;
  // A day with any traffic gets at least one mark: 1 of 1000 divides to 0 and is raised to 1,
  // while 500 of 1000 gives 10. The upper bound holds when байт exceeds наибольший.
  return static_cast<int>(std::clamp<__int128>(n, 1, ширинаПолоски));
}

std::string Полоска(std::int64_t байт, std::int64_t наибольший) {
  const int n = ДлинаПолоски(байт, наибольший);
  // Relies on n staying within 0 to 20; a larger one would make the second count negative.
  return std::string(n, '#') + std::string(ширинаПолоски - n, '.');
}

std::string ТекстТрафика(const std::vector<trafik::День> &дни) {
  // Starting from 0, days without traffic leave it at 0 and every bar is all dots.
  std::int64_t наибольший = 0;
  __int128 всего = 0;
  for (const auto &д : дни) {
    наибольший = std::max(наибольший, д.Байт);
    всего += д.Байт;
  }
  constexpr auto верх = std::numeric_limits<std::int64_t>::max();
  constexpr auto низ = std::numeric_limits<std::int64_t>::min();
  // The total is summed in 128 bits and pinned to the 64-bit range, so an oversized sum shows the
  // limit instead of wrapping.
  const auto сумма = static_cast<std::int64_t>(std::clamp<__int128>(всего, низ, верх));
  std::string т = "Трафик по дням (всего за период: " + trafik::Кратко(сумма) + ")\n";
  for (const auto &д : дни)
    т += Ф("  %s  %s  %s\n", МеткаДня(д.Дата), Полоска(д.Байт, наибольший), trafik::Кратко(д.Байт));
  return т;
}

std::string СтрокаБаланса(double баланс) {
  if (баланс < 0)
    return Ф("Баланс: %.0f руб. · работает по счёту, к оплате %.0f руб.\n", баланс, -баланс);
  return Ф("Баланс: %.0f руб.\n", баланс);
}

std::string ТекстВыбраннойУслуги(const otvety::Учётка &у, std::int64_t выбрана) {
  if (выбрана == 0) return {};
  for (const otvety::Service &с : у.услуги) {
    // The first record with the number wins; with no match the loop ends and the text is empty.
    if (с.Usi != выбрана) continue;
    std::string т =
        Ф("\nУслуга №%d · %s · %s\n", с.Usi, ОбрезатьДо(ПоказанноеИмя(с), 40), СловоВида(с.Kind));
    т += Ф("Состояние: %s, оплачена до %s\n", с.Status, ПоказаннаяДата(с.Expire));
    if (!с.Entry.empty()) т += Ф("Точка входа: %s\n", с.Entry);
    return т;
  }
  return {};
}

} // namespace raskladka
