/*
 * Turns plain values into the tray's Russian texts, keeping no state and reading no clock. A
 * service title joins the shortened label with the word for its kind, and the expiry warning
 * passes two gates, the due date and the time since the last warning, before its text is built.
 */
#include "vid/znachok.h"

#include <charconv>
#include <cmath>

#include "osnova/format.h"
#include "osnova/tekst.h"
#include "rubli/rubli.h"

namespace vid {

std::string Короче(std::string_view текст, std::size_t n) {
  if (osnova::ДлинаВСимволах(текст) <= n) return std::string(текст);
  // The "…" counts towards n: 30 characters with n = 26 keep the first 25. The test for 0 stops
  // the unsigned n - 1 from wrapping to a huge count.
  return osnova::ПервыеСимволы(текст, n == 0 ? 0 : n - 1) + "…";
}

bool МедленныйОтклик(std::int64_t мс) {
  return мс > 300;
}

// Without a connection the verdict and latency are ignored. With one, verdict 1 and 42 ms give
// "Подключено · защищено · отклик 42 мс".
std::string СтрокаЗначка(bool работает, int вердикт, std::int64_t откликМс) {
  if (!работает) return "Не подключено";
  std::string т = "Подключено";
  if (вердикт == 1) т += " · защищено";
  if (вердикт == 2) т += " · трафик идёт мимо туннеля";
  if (откликМс >= 1) т += osnova::Ф(" · отклик %d мс", откликМс);
  return т;
}

std::string ПодсказкаЗначка(const std::string &статус, const std::string &вход,
                            const std::string &оплаченоДо, const std::string &подключено) {
  std::string т = "ZELK — " + статус;
  if (!вход.empty()) т += "\nВход: " + вход;
  if (!оплаченоДо.empty()) т += "\nОплачено до: " + оплаченоДо;
  if (!подключено.empty()) т += "\nПодключено: " + подключено;
  return т;
}

std::string НазначениеУслуги(std::string_view kind) {
  if (kind == "app") return "приложение";
  if (kind == "mobile") return "телефон";
  if (kind == "router") return "роутер";
  if (kind == "desktop") return "компьютер";
  return "—";
}

std::string ЗаголовокУслуги(std::int64_t usi, const std::string &label, const std::string &name,
                            std::string_view kind) {
  return osnova::Ф("№%d · %s · %s", usi, Короче(label.empty() ? name : label, 26),
                   НазначениеУслуги(kind));
}

std::string СрокУслуги(std::string_view expire) {
  // The cuts below need ten characters, so a shorter text is returned as it came. "2031-04-09"
  // becomes "09.04.2031", and whatever follows the date is dropped.
  if (expire.size() <= 9) return std::string(expire);
  std::string т;
  т.append(expire.substr(8, 2)).append(".").append(expire.substr(5, 2)).append(".");
  т.append(expire.substr(0, 4));
  return т;
}

std::string КтоЭто(const std::string &имя, std::int64_t номер) {
  const std::string кто = имя.empty() ? "Ваш VPN" : имя;
  return номер > 0 ? osnova::Ф("%s · №%d", кто, номер) : кто;
}

std::string ЗаголовокБаланса(const std::string &кто, double баланс) {
  // std::round takes halves away from zero; −0.4 becomes −0, which is not below zero.
  if (std::round(баланс) < 0)
    return osnova::Ф("%s · по счёту, к оплате %s", кто, rubli::Словами(-баланс));
  return osnova::Ф("%s · баланс %s", кто, rubli::Словами(баланс));
}

std::string ТекстОСроке(std::int64_t дней) {
  if (дней == 0) return "Услуга заканчивается сегодня. Пополните счёт, чтобы связь не прервалась.";
  return "Услуга заканчивается через " + std::to_string(дней) +
         " дн. Пополните счёт, чтобы связь не прервалась.";
}

// Nothing is remembered here: the caller must keep the time of a shown warning and pass it as
// последнее next time.
std::optional<std::string> ПредупреждениеОСроке(std::string_view expire, srok::Момент сейчас,
                                                std::int64_t последнее) {
  if (!srok::ПораПредупредить(expire, сейчас)) return std::nullopt;
  // After 86399 seconds it is still silent, at 86400 it may warn again. A last warning dated ahead
  // of the clock also keeps it silent.
  if (последнее != 0 && сейчас.секунды - последнее < 24 * 3600) return std::nullopt;
  return ТекстОСроке(srok::ДнейДо(expire, сейчас).дней);
}

std::optional<std::int64_t> ДержитсяСекунд(std::string_view метка, std::int64_t сейчас) {
  const std::string_view т = osnova::Обрезать(метка);
  std::int64_t с = 0;
  const auto [конец, ошибка] = std::from_chars(т.data(), т.data() + т.size(), с);
  // from_chars stops at the first foreign character, so the end must be reached too, or "120x"
  // would pass as 120. A mark of 1000 at time 1600 gives 600.
  if (ошибка != std::errc() || конец != т.data() + т.size() || с <= 0 || сейчас < с)
    return std::nullopt;
  return сейчас - с;
}

} // namespace vid
