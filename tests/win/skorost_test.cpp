// The speed client against the stand-in service: what it sends, where the
// token goes on redirects, and how refusals read.
#include <gtest/gtest.h>

#include "operacii.h"
#include "po_adresu.h"
#include "podstavnoy.h"
#include "skorost.h"

namespace {

using podstavnoy::сбой;
using podstavnoy::управление;

// Joined, these two give the download address on base 1, which the tests use to redirect a request
// back to where it came from.
constexpr char пер[] = "https://zelk.test/app/api";
constexpr char вниз[] = "/v1/speed/down?mb=64";

class Замер : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(управление("GET", "/faults").is_null()) << "the stand-in is not running";
    запомнитьБазу("");
    const json учётка = podstavnoy::учётка();
    auto вход =
        apiLink(учётка["code"].get<std::string>(), "проверка (Windows)", std::string(32, 'c'));
    ASSERT_TRUE(вход) << вход.error().Текст();
    токен = вход->токен;
    // The login above was recorded too. It is cleared here because tests such as Отдача expect the
    // measurement to be the sole request in the log.
    управление("POST", "/requests/clear");
  }
  void TearDown() override { podstavnoy::сбросить(); }

  // The recorded requests whose path contains часть: base and Authorization
  // ("" when none came).
  static std::vector<std::pair<int, std::string>> пришли(const std::string &часть) {
    // Requests stay in the order they came, so a redirect reads as a pair: the base first asked,
    // then the one it led to. An absent header and an empty one look the same here.
    std::vector<std::pair<int, std::string>> все;
    for (const auto &з : podstavnoy::запросы()) {
      if (з["path"].get<std::string>().find(часть) == std::string::npos) continue;
      const auto а = з["headers"].find("Authorization");
      все.emplace_back(з["base"].get<int>(), а == з["headers"].end() ? "" : а->get<std::string>());
    }
    return все;
  }

  std::string токен;
};

TEST_F(Замер, ТотЖеСервер) {
  // Scheme, host and port must all match. Letter case in the host does not matter, and a missing
  // port equals 443 for https. A subdomain, or a longer name that merely begins with the host, is
  // another server, and text that is no address matches nothing.
  const struct {
    const char *а, *б;
    bool тот;
  } случаи[] = {
      {"https://zelk.test/app/api/x", "https://zelk.test/y?z=1", true},
      {"https://zelk.test/x", "https://ZELK.test:443/x", true},
      {"https://127.0.0.5:8443/x", "https://127.0.0.5:8443/y", true},
      {"https://zelk.test/x", "https://bill.zelk.test/x", false},
      {"https://zelk.test/x", "http://zelk.test/x", false},
      {"https://zelk.test/x", "https://zelk.test:8443/x", false},
      {"https://127.0.0.5:8443/x", "https://127.0.0.5:8447/x", false},
      {"https://zelk.test/x", "https://zelk.test.evil.example/x", false},
      {"https://zelk.test/x", "не адрес", false},
  };
  for (const auto &с : случаи) EXPECT_EQ(тотЖеСервер(с.а, с.б), с.тот) << с.а << " " << с.б;
}

TEST_F(Замер, Приём) {
  const auto п = приёмЗамера(токен);
  ASSERT_TRUE(п) << п.error().Текст();
  EXPECT_GT(п->мбит, 0);
  // The whole body (64 MB) or what came within the reading time.
  EXPECT_GT(п->байт, 0);
  // 64 MiB is 67108864 bytes, the amount that mb=64 asks for.
  EXPECT_LE(п->байт, 64 * 1048576);
  EXPECT_EQ(пришли("/v1/speed/"),
            (std::vector<std::pair<int, std::string>>{{1, "Bearer " + токен}}));
}

// The token goes along a redirect only to the server first asked.
TEST_F(Замер, ПеренаправленияИТокен) {
  // Where the token is withheld, the target answers as to a caller not logged in, so the expected
  // result is the login refusal rather than a figure.
  const struct {
    const char *куда;
    int база;           // the base the redirect leads to
    bool сТокеном;      // the token reached it
    const char *ошибка; // "" for a measured download
  } случаи[] = {
      {"https://zelk.test/app/api/v1/speed/down?mb=64", 1, true, ""},
      {"/app/api/v1/speed/down?mb=64", 1, true, ""},
      {"https://bill.zelk.test/app/api/v1/speed/down?mb=64", 2, false,
       "вход не принят — возьмите код в боте @veradoravuvi и войдите заново"},
      {"https://127.0.0.5:8443/app/api/v1/speed/down?mb=64", 4, false,
       "вход не принят — возьмите код в боте @veradoravuvi и войдите заново"},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.куда);
    управление("POST", "/requests/clear");
    // One redirect only: the first two rows lead back to base 1, which must serve the second
    // request instead of redirecting it again.
    сбой(1, "redirect", {{"location", с.куда}, {"path", "/v1/speed/down"}, {"times", 1}});
    const auto п = замерПриёма(токен);
    if (*с.ошибка) {
      // A result that should have failed is replaced by a word, so the mismatch is printed instead
      // of reading the error of a success.
      EXPECT_EQ(п ? std::string("успех") : п.error().Текст(), с.ошибка);
    } else {
      EXPECT_TRUE(п) << п.error().Текст();
    }
    // Exactly two requests: the one redirected and the one that followed it, the latter with an
    // empty string where no token may arrive.
    EXPECT_EQ(пришли("/v1/speed/"),
              (std::vector<std::pair<int, std::string>>{
                  {1, "Bearer " + токен}, {с.база, с.сТокеном ? "Bearer " + токен : ""}}));
    сбой("all", "up");
  }
}

// A redirect out of https is a failure, not a figure: nothing is asked there.
TEST_F(Замер, ПеренаправлениеБезHttpsОтказ) {
  for (const char *куда : {"http://zelk.test/app/api/v1/speed/down?mb=64",
                           "http://127.0.0.5:8443/app/api/v1/speed/down?mb=64"}) {
    SCOPED_TRACE(куда);
    управление("POST", "/requests/clear");
    // Two redirects, one for the download and one for the upload below; the shorter path covers
    // both.
    сбой(1, "redirect", {{"location", куда}, {"path", "/v1/speed/"}, {"times", 2}});
    const auto п = замерПриёма(токен);
    EXPECT_EQ(п ? std::string("успех") : п.error().Текст(),
              "сервер замера перенаправил на адрес без https — замер не сделан");
    const auto о = замерОтдачи(токен, 5);
    EXPECT_EQ(о ? std::string("успех") : о.error().Текст(),
              "сервер замера перенаправил на адрес без https — замер не сделан");
    // One request per direction, both at base 1, shows that neither redirect was followed.
    EXPECT_EQ(пришли("/v1/speed/"), (std::vector<std::pair<int, std::string>>{
                                        {1, "Bearer " + токен}, {1, "Bearer " + токен}}));
    сбой("all", "up");
  }
}

TEST_F(Замер, ОдиннадцатоеПеренаправлениеНеИдёт) {
  // Eleven redirects in a row: the first request and ten followed ones each get one, and the
  // eleventh is refused.
  сбой(1, "redirect",
       {{"location", std::string(пер) + вниз}, {"path", "/v1/speed/down"}, {"times", 11}});
  const auto п = замерПриёма(токен);
  ASSERT_FALSE(п);
  EXPECT_EQ(п.error().Текст(), "сервер замера перенаправил больше 10 раз подряд");
  EXPECT_EQ(пришли("/v1/speed/").size(), 11u);
  // Ten in a row are followed.
  управление("POST", "/requests/clear");
  // With ten redirects the last followed request gets the real answer. That again makes 11
  // requests, so it is the result, not the count, that tells this case from the one above.
  сбой(1, "redirect",
       {{"location", std::string(пер) + вниз}, {"path", "/v1/speed/down"}, {"times", 10}});
  EXPECT_TRUE(замерПриёма(токен));
  EXPECT_EQ(пришли("/v1/speed/").size(), 11u);
}

TEST_F(Замер, Отказы) {
  const struct {
    int статус;
    const char *текст;
  } случаи[] = {
      {429, "замеров было слишком много, попробуйте через час"},
      {401, "вход не принят — возьмите код в боте @veradoravuvi и войдите заново"},
      {500, "сервер ответил 500"},
      {404, "сервер ответил 404"},
  };
  for (const auto &с : случаи) {
    // Used up by the two measurements below, one in each direction.
    сбой(1, "json", {{"status", с.статус}, {"path", "/v1/speed/"}, {"times", 2}});
    const auto п = замерПриёма(токен);
    EXPECT_EQ(п ? std::string("успех") : п.error().Текст(), с.текст) << с.статус;
    const auto о = замерОтдачи(токен, 5);
    EXPECT_EQ(о ? std::string("успех") : о.error().Текст(), с.текст) << с.статус;
    // The same wording must come straight from the status, so both directions and this function
    // have to stay in step.
    EXPECT_EQ(поПоводуЗамера(с.статус).Текст(), с.текст);
  }
  // Without a token the service itself says 401.
  const auto п = замерПриёма("");
  EXPECT_EQ(п ? std::string("успех") : п.error().Текст(),
            "вход не принят — возьмите код в боте @veradoravuvi и войдите заново");
}

TEST_F(Замер, НетСвязи) {
  сбой("all", "down");
  const auto п = замерПриёма(токен);
  ASSERT_FALSE(п);
  // Only the beginning is compared, since the rest is the connection error's own text. Searching
  // backwards from position 0 can match nowhere else.
  EXPECT_EQ(п.error().Текст().rfind("нет связи с сервером замера: ", 0), 0u) << п.error().Текст();
}

// Only the stream that was asked for gives a download figure: whatever else
// answers with 200 is refused before it is timed.
TEST_F(Замер, ПриёмТолькоЗамер) {
  constexpr std::int64_t мб = 1048576;
  // Inside this test the name means these shared fault fields and hides the address constant of
  // the same name.
  const json вниз = {{"path", "/v1/speed/down"}, {"times", 1}};
  // Adds the shared path and count to a row's own fields. The argument is a copy, so the row's
  // literal can be passed directly.
  const auto с = [&](json ещё) {
    ещё.update(вниз);
    return ещё;
  };
  const std::string чужой = "сервер замера перенаправил на чужой адрес — замер не сделан";
  const std::string безДлины = "сервер замера не назвал длину данных — замер не сделан";
  // Two checks are covered. The announced length must be exactly 67108864, so one byte more is
  // refused, and so is an answer without a length. Then at least 1 MiB must really arrive: 1048575
  // bytes are refused, 1048576 give a figure although 64 MiB were promised. The HTML page counts
  // 38 bytes because its six Cyrillic letters take two each in UTF-8.
  const struct {
    const char *что;
    int база;
    const char *режим; // "" for none
    json как;
    std::string ошибка; // "" for a figure
    int запросов;       // measuring requests that reached the stand-in
  } случаи[] = {
      {"the service's own stream", 0, "", {}, "", 1},
      {"null with 200", 1, "json", с({{"status", 200}, {"body", nullptr}}),
       "сервер замера обещал 4 байт вместо 67108864 — замер не сделан", 1},
      {"8 MiB of JSON with 200", 1, "body",
       с({{"ctype", "application/json; charset=utf-8"}, {"bytes", 8 * мб}}),
       "сервер замера обещал 8388608 байт вместо 67108864 — замер не сделан", 1},
      {"an HTML page", 1, "body",
       с({{"ctype", "text/html"}, {"text", "<html><body>Привет</body></html>"}}),
       "сервер замера обещал 38 байт вместо 67108864 — замер не сделан", 1},
      // The type the data is named by is the service's own business.
      {"no type", 1, "body", с({{"ctype", ""}, {"bytes", 64 * мб}}), "", 1},
      {"a wrong length", 1, "body", с({{"bytes", 8 * мб}}),
       "сервер замера обещал 8388608 байт вместо 67108864 — замер не сделан", 1},
      {"one more than asked", 1, "body", с({{"bytes", 100}, {"length", 64 * мб + 1}}),
       "сервер замера обещал 67108865 байт вместо 67108864 — замер не сделан", 1},
      {"no length", 1, "body", с({{"bytes", 2 * мб}, {"length", nullptr}}), безДлины, 1},
      {"chunked", 1, "body", с({{"bytes", 2 * мб}, {"length", "chunked"}}), безДлины, 1},
      {"a short body", 1, "body", с({{"bytes", 100}, {"length", 64 * мб}}),
       "данных замера пришло слишком мало (100 байт) — замер не сделан", 1},
      {"cut just below the least", 1, "body", с({{"bytes", мб - 1}, {"length", 64 * мб}}),
       "данных замера пришло слишком мало (1048575 байт) — замер не сделан", 1},
      {"cut at the least", 1, "body", с({{"bytes", мб}, {"length", 64 * мб}}), "", 1},
      // Base 1's own listener by its address is not the service's address.
      {"a redirect to another host", 1, "redirect",
       с({{"location", "https://127.0.0.2/app/api/v1/speed/down?mb=64"}}), чужой, 1},
      {"a redirect to another host's port", 1, "redirect",
       с({{"location", "https://127.0.0.5:8447/app/api/v1/speed/down?mb=64"}}), чужой, 1},
  };
  for (const auto &к : случаи) {
    SCOPED_TRACE(к.что);
    управление("POST", "/requests/clear");
    // The first row sets no fault, so its base 0 is never used.
    if (*к.режим) сбой(к.база, к.режим, к.как);
    const auto п = приёмЗамера(токен);
    if (к.ошибка.empty()) {
      ASSERT_TRUE(п) << п.error().Текст();
      EXPECT_GT(п->мбит, 0);
      EXPECT_GE(п->байт, мб);
    } else {
      // An unexpected success prints its figure, which helps to see what was timed by mistake.
      EXPECT_EQ(п ? "цифра " + std::to_string(п->мбит) : п.error().Текст(), к.ошибка);
    }
    // The redirect rows expect 1 as well: the foreign address must be refused before it is asked.
    EXPECT_EQ(пришли("/v1/speed/").size(), static_cast<size_t>(к.запросов));
    сбой("all", "up");
  }
}

// A redirect to one of the service's other hosts is followed, and its answer
// judged as the first one's would be: a small page there is no figure.
TEST_F(Замер, ПеренаправлениеНаСтраницуСвоегоХоста) {
  сбой(1, "redirect",
       {{"location", "https://127.0.0.6:8447/app/api/v1/speed/down?mb=64"},
        {"path", "/v1/speed/down"},
        {"times", 1}});
  // Base 5 is where the redirect above leads. Its 100 bytes must fail on the announced length, as
  // they would from base 1.
  сбой(5, "body", {{"ctype", "text/plain"}, {"text", std::string(100, 'x')}, {"times", 1}});
  const auto п = приёмЗамера(токен);
  EXPECT_EQ(п ? std::string("цифра") : п.error().Текст(),
            "сервер замера обещал 100 байт вместо 67108864 — замер не сделан");
  // The redirect is followed, but the token stays behind with base 1.
  EXPECT_EQ(пришли("/v1/speed/"),
            (std::vector<std::pair<int, std::string>>{{1, "Bearer " + токен}, {5, ""}}));
}

TEST_F(Замер, Отдача) {
  // 100 Mbit/s down: 15 MiB up, with its exact length, in one piece.
  const auto о = замерОтдачи(токен, 100);
  ASSERT_TRUE(о) << о.error().Текст();
  EXPECT_GT(*о, 0);
  const auto запросы = podstavnoy::запросы();
  ASSERT_EQ(запросы.size(), 1u);
  const auto &з = запросы[0];
  EXPECT_EQ(з["method"], "POST");
  EXPECT_EQ(з["path"], "/app/api/v1/speed/up");
  EXPECT_EQ(з["size"], 15 * 1048576);
  EXPECT_EQ(з["status"], 200);
  const json &заголовки = з["headers"];
  EXPECT_EQ(заголовки.value("Content-Length", ""), "15728640") << заголовки;
  EXPECT_EQ(заголовки.value("Content-Type", ""), "application/octet-stream");
  EXPECT_EQ(заголовки.value("Authorization", ""), "Bearer " + токен);
  // A chunked body would carry no exact length, and an Expect header asks the server for a
  // go-ahead before the body, a wait that has no place in a timed upload.
  EXPECT_FALSE(заголовки.contains("Transfer-Encoding")) << заголовки;
  EXPECT_FALSE(заголовки.contains("Expect")) << заголовки;
  EXPECT_FALSE(заголовки.contains("Accept")) << заголовки;
}

TEST_F(Замер, ОтдачаПослеПеренаправления) {
  // 307 sends the body again; 302 turns the upload into a GET, which the
  // endpoint does not take.
  const struct {
    int статус;
    std::vector<std::string> способы;
    const char *ошибка;
  } случаи[] = {
      {307, {"POST", "POST"}, ""},
      {308, {"POST", "POST"}, ""},
      {302, {"POST", "GET"}, "сервер ответил 405"},
      {303, {"POST", "GET"}, "сервер ответил 405"},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.статус);
    управление("POST", "/requests/clear");
    // Redirects the upload once to its own address, so the second request shows how the method and
    // body were carried over.
    сбой(1, "redirect",
         {{"status", с.статус},
          {"location", std::string(пер) + "/v1/speed/up"},
          {"path", "/v1/speed/up"},
          {"times", 1}});
    const auto о = замерОтдачи(токен, 5);
    if (*с.ошибка) {
      EXPECT_EQ(о ? std::string("успех") : о.error().Текст(), с.ошибка);
    } else {
      EXPECT_TRUE(о) << о.error().Текст();
    }
    std::vector<std::string> способы;
    std::vector<std::int64_t> размеры;
    for (const auto &з : podstavnoy::запросы()) {
      способы.push_back(з["method"].get<std::string>());
      размеры.push_back(з["size"].get<std::int64_t>());
    }
    EXPECT_EQ(способы, с.способы);
    // 5 Mbit/s down: 1 MiB up, whole every time it is sent.
    EXPECT_EQ(размеры[0], 1048576);
    // A repeated POST must carry the full body again, not what was left unread after the first
    // sending; a GET carries none.
    if (с.способы[1] == "POST") {
      EXPECT_EQ(размеры[1], 1048576);
    } else {
      EXPECT_EQ(размеры[1], 0);
    }
    сбой("all", "up");
  }
}

} // namespace
