/*
 * Checks the client's service-facing pieces by their plain results: which hosts count as its own,
 * what wording a server refusal gets, the JSON sent as telemetry, operation numbers, and how a
 * link reaches the browser. Most cases are direct calls with fixed inputs, so they need no order
 * among themselves. The browser case differs: it starts a program and learns what happened from
 * the record that program leaves in a temporary directory.
 */
#include "api.h"

#include <gtest/gtest.h>

#include "nastroyki.h"
#include "operacii.h"
#include "po_adresu.h"
#include "telemetry.h"
#include "vremenno.h"

namespace {

TEST(Базы, ПорядокИАдресные) {
  const std::vector<std::string> ожидается = {
      "https://zelk.test/app/api",       "https://bill.zelk.test/app/api",
      "https://admin.zelk.test/app/api", "https://127.0.0.5:8443/app/api",
      "https://127.0.0.6:8447/app/api",  "https://127.0.0.7:8447/app/api",
      "https://127.0.0.8:8447/app/api",  "https://127.0.0.9:8447/app/api",
      "https://127.0.0.10:8447/app/api", "https://127.0.0.11:8447/app/api",
      "https://127.0.0.12:8447/app/api",
  };
  EXPECT_EQ(всеБазы(), ожидается);
  // The expected tail starts at index 3, past the three named hosts, leaving eight of the eleven
  // entries. Vector equality also fixes the order.
  EXPECT_EQ(базыБезИмени(), std::vector<std::string>(ожидается.begin() + 3, ожидается.end()));
}

TEST(Базы, НашиКонечныеТочки) {
  // A name matches in either letter case, itself or below a dot, so a longer word with the same
  // ending fails. An address matches only with its own port: the one listed with 8443 is refused
  // with 8447 or with none.
  const struct {
    const char *хост;
    bool наш;
    bool адресный;
  } случаи[] = {
      {"zelk.test", true, false},           {"ZELK.Test", true, false},
      {"bill.zelk.test", true, false},      {"a.b.c.zelk.test", true, false},
      {"zelk.test.evil.com", false, false}, {"zelk.testing", false, false},
      {"evilzelk.test", false, false},      {"127.0.0.5:8443", true, true},
      {"127.0.0.5", false, false},          {"127.0.0.5:8447", false, false},
      {"127.0.0.6:8447", true, true},       {"127.0.0.12:8447", true, true},
      {"127.0.0.1:8447", false, false},     {"127.0.0.1", false, false},
  };
  for (const auto &с : случаи) {
    EXPECT_EQ(ours(с.хост), с.наш) << с.хост;
    EXPECT_EQ(адресНашБезИмени(с.хост), с.адресный) << с.хост;
  }
}

TEST(Отказы, СловаДляПользователя) {
  const auto отказ = [](std::int64_t код, std::string сообщение) {
    return Ошибка(сообщение).СДанными(apiError{.Code = код,
                                               .Message = сообщение,
                                               .Revoked = false,
                                               .Machine = {},
                                               .Ответ = json::object()});
  };
  EXPECT_EQ(отказСервера(отказ(401, "x")),
            "Вход слетел — возьмите новый код в боте @veradoravuvi и войдите заново.");
  // The refusal is found through the %w wrapping, and the sentence quotes the server's own message
  // without the "подключение: " prefix.
  EXPECT_EQ(
      отказСервера(ОшибкаФ("подключение: %w", отказ(403, "услуга не найдена"))),
      "Сервер не дал подключиться по этой услуге (услуга не найдена). Выберите другую услугу в "
      "окне ZELK.");
  // An empty string means there is no special wording for this error.
  for (std::int64_t код : {429, 500, 502}) EXPECT_EQ(отказСервера(отказ(код, "x")), "") << код;
  EXPECT_EQ(отказСервера(нетСвязи), "");
  EXPECT_EQ(отказСервера(Ошибка("любая")), "");
}

TEST(Телеметрия, ТелаСобытияИЖурнала) {
  const json с = телоСобытия("info", "connect_ok", "Authorization: Bearer abc.def", 0);
  EXPECT_FALSE(с.contains("usi"));
  EXPECT_EQ(с["detail"], "Authorization: Bearer ***");
  EXPECT_EQ(с["version"], "7.4-windows");
  EXPECT_EQ(с["platform"], "windows");
  EXPECT_TRUE(osnova::КончаетсяНа(с["device"].get<std::string>(), " (Windows)"));
  EXPECT_EQ(телоСобытия("error", "x", "", 4)["usi"], 4);

  // Unlike the event body, which drops a zero usi, the journal body keeps it.
  const json ж = телоЖурнала({"a", "б"}, 0);
  EXPECT_EQ(ж["detail"], "a\nб");
  EXPECT_EQ(ж["usi"], 0);
  EXPECT_EQ(ж["level"], "debug");
  EXPECT_EQ(ж["event"], "clientlog");

  EXPECT_FALSE(телоОтчёта(true, 3, false, true, std::nullopt).contains("quality"));
  const json о = телоОтчёта(false, 3, true, false, "мимо");
  EXPECT_EQ(о["quality"], "мимо");
  EXPECT_EQ(о["model"], "windows amd64");
  EXPECT_EQ(о["net"], "кабель");
  EXPECT_EQ(о["final"], true);
}

TEST(Операции, НомерОперации) {
  const std::string а = newOperationID(), б = newOperationID();
  // The length is checked separately because the search below would also return npos for an empty
  // string.
  EXPECT_EQ(а.size(), 32u);
  EXPECT_EQ(а.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(а, б);
}

TEST(Браузер, СсылкаУходитВRundll32) {
  ВременныйКаталог записи;
  Переменная п("ZELK_ZAPISI", записи.путь());
  // The ampersand and the space would split the link if a shell parsed it; it must arrive as one
  // unchanged argument.
  const std::string ссылка = "https://pay.zelk.test/oplata?summa=100&kto=a b";
  ASSERT_TRUE(открытьВБраузере(ссылка));
  // The opener does not wait for the program: poll for its record.
  std::string записано;
  // Waits up to 200 × 50 ms, ten seconds. The newline marks a finished record, so a half-written
  // one is not parsed early.
  for (int i = 0; i < 200 && записано.find('\n') == std::string::npos; ++i) {
    Sleep(50);
    записано = прочестьФайл(записи.путь() + "\\rundll32.jsonl");
  }
  ASSERT_FALSE(записано.empty());
  EXPECT_EQ(json::parse(записано)["args"], json::array({"url.dll,FileProtocolHandler", ссылка}));
}

} // namespace
