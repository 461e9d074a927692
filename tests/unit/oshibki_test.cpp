/*
 * Checks the rewording of raw system errors into advice the user can act on. Попонятнее looks for
 * a known fragment in the text, puts the matching advice first and quotes the original after it in
 * brackets. The tests cover the advice given, which fragment wins when two are present, text that
 * matches nothing, and a second pass over text already reworded.
 */
#include "oshibki/oshibki.h"

#include <string>

#include <gtest/gtest.h>

#include "nastroyki.h"

using oshibki::Попонятнее;

namespace {

// These texts are compared whole, so a change of wording in the program must be repeated here,
// dash and all.
const std::string НужныПрава =
    "нужны права администратора — запустите программу от имени администратора";
const std::string НетСлужбы = "служба WireGuard не установлена — поставьте WireGuard для Windows";
const std::string НетФайла = "не найден файл конфигурации — подключитесь заново";

// The quoted text is a separate argument because it can differ from the input: line breaks at its
// ends are trimmed, those in the middle stay.
std::string совет(const std::string &текст, const std::string &система) {
  return текст + " (система сказала: " + система + ")";
}

struct СлучайСовета {
  std::string ошибка, ожидается;
};

} // namespace

// The fragment may stand anywhere in the message, in Russian or English, as in "OpenSCManager:
// Отказано в доступе.", where a prefix comes first. The last row takes its address from nastroyki,
// so changing that setting does not break the test.
TEST(Ошибки, СистемныеТекстыПолучаютСовет) {
  const СлучайСовета случаи[] = {
      {"Access is denied.", совет(НужныПрава, "Access is denied.")},
      {"OpenSCManager: Отказано в доступе.",
       совет(НужныПрава, "OpenSCManager: Отказано в доступе.")},
      // sc prints its answer between blank lines; the quoted system text is trimmed.
      {"[SC] OpenService: ошибка: 1060:\r\n\r\nУказанная служба не установлена.\r\n\r\n",
       совет(НетСлужбы, "[SC] OpenService: ошибка: 1060:\r\n\r\nУказанная служба не установлена.")},
      {"tunnel: The service does not exist\n",
       совет(НетСлужбы, "tunnel: The service does not exist")},
      {"Cannot create a file when that file already exists.",
       совет("туннель с таким именем уже есть — отключите его в приложении WireGuard",
             "Cannot create a file when that file already exists.")},
      {"The system cannot find the file specified.",
       совет(НетФайла, "The system cannot find the file specified.")},
      {"Не удается найти указанный файл.", совет(НетФайла, "Не удается найти указанный файл.")},
      {"'wireguard' is not recognized as an internal or external command",
       совет("не найдена программа WireGuard — проверьте, что она установлена",
             "'wireguard' is not recognized as an internal or external command")},
      {"запрос: Timeout was reached",
       совет("сервер не ответил вовремя — попробуйте ещё раз", "запрос: Timeout was reached")},
      {"SSL certificate problem: self signed certificate",
       совет("не сошёлся сертификат — возможно, соединение кто-то подменяет",
             "SSL certificate problem: self signed certificate")},
      {"сервер: 401 Unauthorized",
       совет("вход в программу слетел — возьмите новый код в боте", "сервер: 401 Unauthorized")},
      {"Услуга заблокирована",
       совет("услуга приостановлена из-за нуля на счету — пополните баланс, связь вернётся сама",
             "Услуга заблокирована")},
      {"409: KEY_GENERATION_CONFLICT",
       совет("ключ этой услуги сменили с другого устройства — подключитесь заново, чтобы забрать "
             "свежий",
             "409: KEY_GENERATION_CONFLICT")},
      {"Служба ZELK не отвечает",
       совет(std::string("служба ZELK не запущена — поставьте программу заново: ") +
                 nastroyki::УстановкаДругой,
             "Служба ZELK не отвечает")},
  };
  for (const auto &с : случаи) EXPECT_EQ(Попонятнее(с.ошибка), с.ожидается);
}

// The order of the rules decides, not the position in the text: in these rows the losing fragment
// comes first in the message. Reordering the rules changes which advice the user sees.
TEST(Ошибки, ПервоеСовпадениеВыигрывает) {
  const СлучайСовета случаи[] = {
      // "access is denied" comes before "already exists".
      {"already exists: Access is denied", совет(НужныПрава, "already exists: Access is denied")},
      // "timeout" comes before "certificate".
      {"certificate check: timeout",
       совет("сервер не ответил вовремя — попробуйте ещё раз", "certificate check: timeout")},
      // "no such host" comes before "connection refused".
      {"connection refused, then no such host",
       совет("не удалось разрешить адрес — проверьте интернет или DNS",
             "connection refused, then no such host")},
      // "operation not permitted" comes before "file exists".
      {"file exists: operation not permitted",
       совет("не хватило прав — команду нужно выполнять с паролем администратора",
             "file exists: operation not permitted")},
  };
  for (const auto &с : случаи) EXPECT_EQ(Попонятнее(с.ошибка), с.ожидается);
}

// Without a match the text comes back byte for byte, including the outer spaces and line break
// that would be trimmed in a quote. Near misses such as "time out" must not match "timeout".
TEST(Ошибки, БезСовпаденияТекстНеМеняется) {
  const std::string случаи[] = {
      "",
      "  что-то совсем другое \n",
      "Access denied", // not the system's wording
      "time out",
      "доступ к файлу закрыт",
  };
  for (const auto &с : случаи) EXPECT_EQ(Попонятнее(с), с);
}

// The reworded text still quotes the original and so still holds the fragment. Without recognising
// its own output, a second call would wrap the advice in advice.
TEST(Ошибки, ПовторноТекстНеМеняется) {
  const std::string случаи[] = {
      "Access is denied.",
      "  The system cannot find the file specified.\r\n",
      "SSL certificate problem: unable to get local issuer certificate",
      "Служба ZELK не отвечает",
  };
  for (const auto &с : случаи) {
    const std::string один = Попонятнее(с);
    // Makes sure the first call did reword the text; otherwise the next check would pass on input
    // that matches nothing.
    ASSERT_NE(один, с);
    EXPECT_EQ(Попонятнее(один), один);
  }
  // Already reworded elsewhere, in any case: left alone even though it holds a pattern.
  const std::string готовое = "нет связи (Система Сказала: Access is denied.)";
  // The mark that stops the rewording is the phrase before the quote, and its case is ignored for
  // Cyrillic letters too.
  EXPECT_EQ(Попонятнее(готовое), готовое);
}
