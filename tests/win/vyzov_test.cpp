// The call layer against the stand-in service: fallback over the bases,
// requests that must not be repeated, redirects, foreign answers and keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>

#include "api.h"
#include "nastroyki.h"
#include "po_adresu.h"
#include "podstavnoy.h"
#include "zhurnal.h"

namespace {

using podstavnoy::базыЗапросов;
using podstavnoy::сбой;

class Вызов : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    ASSERT_FALSE(podstavnoy::управление("GET", "/faults").is_null())
        << "the stand-in is not running";
    запомнитьБазу("");
    забратьОблако();
  }
  void TearDown() override {
    поставитьОжидание(nullptr);
    podstavnoy::сбросить();
  }

  static std::vector<std::string> сетевыеСтроки() {
    std::vector<std::string> строки;
    for (const auto &с : забратьОблако())
      if (с.find("  сеть: ") != std::string::npos) строки.push_back(с.substr(21));
    return строки;
  }
};

TEST_F(Вызов, ОбходБазИПоследняяУдачная) {
  сбой({1, 2, 3}, "down");
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), std::vector<int>{4});
  EXPECT_EQ(последняяБаза(), "https://127.0.0.5:8443/app/api");

  // The next call goes straight to the base that answered.
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), (std::vector<int>{4, 4}));

  // That base dies: the whole list again from the first named base.
  сбой(4, "down");
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), (std::vector<int>{4, 4, 5}));
  EXPECT_EQ(последняяБаза(), "https://127.0.0.6:8447/app/api");
}

TEST_F(Вызов, ЗаписанныйЗапросНеПовторяется) {
  сбой(1, "drop-after-request");
  const json тело = {{"up", true}};
  const auto пост = call("POST", "/v1/stat", "токен-для-проверки", &тело);
  ASSERT_FALSE(пост);
  EXPECT_TRUE(пост.error().Есть(неизвестноВыполнено));
  EXPECT_EQ(пост.error().Текст(),
            "нет связи с сервером — неизвестно, выполнено ли; проверьте и повторите");
  EXPECT_EQ(базыЗапросов("/v1/stat"), std::vector<int>{1});

  // A GET changes nothing on the server: it goes on to the next base.
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), (std::vector<int>{1, 2}));
}

TEST_F(Вызов, НеотправленныйPOSTИдётДальше) {
  сбой({1, 2}, "down");
  const json тело = {{"up", false}};
  const auto пост = call("POST", "/v1/stat", "", &тело);
  // No token: the stand-in refuses, but it is the third base that answers.
  ASSERT_FALSE(пост);
  EXPECT_NE(какОтказ(пост.error()), nullptr) << пост.error().Текст();
  EXPECT_EQ(базыЗапросов("/v1/stat"), std::vector<int>{3});
}

TEST_F(Вызов, ПеренаправлениеНеВыполняется) {
  сбой(1, "redirect", {{"location", "https://127.0.0.1:9/elsewhere"}});
  const auto о = call("GET", "/v1/health", "");
  ASSERT_FALSE(о);
  EXPECT_EQ(о.error().Текст(), "сервер ответил перенаправлением (302) — запрос не выполнен");
  EXPECT_EQ(базыЗапросов("/v1/health"), std::vector<int>{1});
  EXPECT_EQ(последняяБаза(), "https://zelk.test/app/api");
}

TEST_F(Вызов, ЧужаяСтраницаОшибки) {
  сбой(1, "html502");
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), (std::vector<int>{1, 2}));

  podstavnoy::управление("POST", "/requests/clear");
  запомнитьБазу("");
  сбой("all", "html502");
  const auto о = call("GET", "/v1/health", "");
  ASSERT_FALSE(о);
  EXPECT_TRUE(о.error().Есть(ответилДругой));
  EXPECT_EQ(о.error().Текст(), "вместо сервера ответил кто-то другой");
  EXPECT_EQ(базыЗапросов("/v1/health").size(), 11u);
  EXPECT_EQ(последняяБаза(), "");
}

TEST_F(Вызов, ОтказыСервера) {
  const struct {
    int статус;
    json тело;
    std::string сообщение;
    bool отозван;
    std::string код;
  } случаи[] = {
      {403, {{"error", "услуга не найдена"}}, "услуга не найдена", false, ""},
      {403,
       {{"error", "x"}, {"code", "device_revoked"}, {"revoked", true}},
       "этот компьютер отвязан",
       true,
       "device_revoked"},
      {401,
       {{"code", "pairing_required"}, {"revoked", "да"}},
       "нужно войти заново: возьмите код в боте",
       false,
       "pairing_required"},
      {404, json::object(), "сервер ответил кодом 404", false, ""},
      {409, {{"error", ""}, {"code", 5}}, "сервер ответил кодом 409", false, ""},
  };
  for (const auto &с : случаи) {
    сбой(1, "json", {{"status", с.статус}, {"body", с.тело}});
    запомнитьБазу("");
    const auto о = call("GET", "/v1/me?client=pc", "т");
    ASSERT_FALSE(о) << с.тело;
    const apiError *отказ = какОтказ(о.error());
    ASSERT_NE(отказ, nullptr) << с.тело;
    EXPECT_EQ(отказ->Code, с.статус);
    EXPECT_EQ(отказ->Message, с.сообщение);
    EXPECT_EQ(о.error().Текст(), с.сообщение);
    EXPECT_EQ(отказ->Revoked, с.отозван);
    EXPECT_EQ(отказ->Machine, с.код);
    EXPECT_EQ(отказ->Ответ, с.тело);
    // A refusal is an answer: the base is remembered and nothing else is tried.
    EXPECT_EQ(последняяБаза(), "https://zelk.test/app/api");
  }
}

TEST_F(Вызов, ЧужойКлючАдреснойБазы) {
  сбой({1, 2, 3}, "down");
  сбой(4, "foreign-key");
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  // Not a byte of the request reached the base with the foreign key.
  EXPECT_EQ(базыЗапросов("/v1/health"), std::vector<int>{5});
  for (const auto &з : podstavnoy::запросы()) EXPECT_NE(з["base"], 4) << з;
  const auto строки = сетевыеСтроки();
  const auto найдено = std::find_if(строки.begin(), строки.end(), [](const std::string &с) {
    return с.find("отпечаток ключа не наш — соединение прервано") != std::string::npos;
  });
  ASSERT_NE(найдено, строки.end());
  EXPECT_TRUE(osnova::НачинаетсяС(*найдено, "сеть: GET /v1/health -> ошибка: ")) << *найдено;
}

TEST_F(Вызов, ЖурналВОблакоНеПишетСетевыхСтрок) {
  сбой(1, "html502");
  const json тело = {{"level", "debug"}};
  // Only where the requests went and what the journal says count here.
  (void)call("POST", "/v1/log", "", &тело);
  EXPECT_EQ(базыЗапросов("/v1/log"), (std::vector<int>{1, 2}));
  EXPECT_TRUE(сетевыеСтроки().empty());
  запомнитьБазу("");
  (void)call("POST", "/v1/stat", "", &тело);
  const auto строки = сетевыеСтроки();
  // The 502 of the first base, the refusal of the second.
  EXPECT_EQ(строки.size(), 2u);
}

// The connections of one base, and how many requests each carried.
std::vector<int> запросовНаСоединение(int база) {
  std::vector<int> з;
  for (const auto &с : podstavnoy::соединения())
    if (с["base"] == база) з.push_back(с["requests"].get<int>());
  return з;
}

// A healthy first base: every call opens one connection, to it, and the
// connection carries the request.
TEST_F(Вызов, ЗдороваяПерваяБазаОдноСоединение) {
  const json тело = {{"up", true}};
  const struct {
    const char *метод, *путь;
    const json *тело;
  } вызовы[] = {
      {"GET", "/v1/health", nullptr}, {"POST", "/v1/stat", &тело}, {"HEAD", "/v1/health", nullptr}};
  for (const auto &в : вызовы) {
    podstavnoy::закрытьСоединения();
    (void)call(в.метод, в.путь, "", в.тело);
    const json все = podstavnoy::соединения();
    ASSERT_EQ(все.size(), 1u) << в.метод << " " << все;
    EXPECT_EQ(все[0]["base"], 1) << все;
    EXPECT_EQ(все[0]["requests"], 1) << все;
  }
}

// The tunnel going up or down strands the kept connections (their packets go
// the old way and are lost): none opened before the change carries a request
// after it, and keeping connections resumes with the new ones.
TEST_F(Вызов, ПослеСменыМаршрутаНовыеСоединения) {
  podstavnoy::закрытьСоединения();
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  ASSERT_EQ(запросовНаСоединение(1), std::vector<int>{2}) << "kept before the change";

  маршрутСменился();
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  // Later, when libcurl's whole seconds of age tell the old from the new.
  Sleep(3000);
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  const std::vector<int> з = запросовНаСоединение(1);
  ASSERT_FALSE(з.empty());
  EXPECT_EQ(з[0], 2) << "the connection from before the change was used again";
  EXPECT_EQ(std::accumulate(з.begin(), з.end(), 0), 5);
  EXPECT_EQ(з.back(), 2) << "no connection is kept after the change";
}

// A base that drops its packets, as a censor does: the next base carries the
// request at once, a POST reaches it once, and nothing reaches the dropped one.
TEST_F(Вызов, МолчащаяБазаНеЗадерживает) {
  podstavnoy::закрытьСоединения();
  podstavnoy::глушить({1});
  const json тело = {{"up", true}};
  const auto пост = call("POST", "/v1/stat", "", &тело);
  ASSERT_FALSE(пост);
  EXPECT_NE(какОтказ(пост.error()), nullptr) << пост.error().Текст();
  EXPECT_EQ(базыЗапросов("/v1/stat"), std::vector<int>{2});
  EXPECT_TRUE(запросовНаСоединение(1).empty());
  EXPECT_EQ(запросовНаСоединение(2), std::vector<int>{1});
  EXPECT_EQ(последняяБаза(), "https://bill.zelk.test/app/api");

  // Ten silent bases cost the stagger, not ten time limits.
  запомнитьБазу("");
  podstavnoy::глушить({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const auto начало = std::chrono::steady_clock::now();
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_LT(std::chrono::steady_clock::now() - начало, std::chrono::seconds(10));
  EXPECT_EQ(базыЗапросов("/v1/health"), std::vector<int>{11});
}

// The polls (the window's live line, the updater's choice of an address
// base) race the bases as call does, and leave no line in the journal.
TEST_F(Вызов, ОпросГоняетБазыМолча) {
  podstavnoy::глушить({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const auto начало = std::chrono::steady_clock::now();
  const auto ответила = опросить("/v1/health", базыВызова());
  ASSERT_TRUE(ответила) << ответила.error().Текст();
  EXPECT_LT(std::chrono::steady_clock::now() - начало, std::chrono::seconds(10));
  EXPECT_EQ(базыЗапросов("/v1/health"), std::vector<int>{11});
  EXPECT_EQ(*ответила, последняяБаза());
  EXPECT_TRUE(сетевыеСтроки().empty());

  podstavnoy::глушить(json::array());
  сбой({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "down");
  EXPECT_FALSE(опросить("/v1/health", базыВызова()));
  EXPECT_TRUE(сетевыеСтроки().empty());
}

// Every base refusing, as offline: the call ends as soon as the last refusal
// is in (it once sat out a second's wait with nothing left to run, at the end
// of every command).
TEST_F(Вызов, ВсеОтказалиБезОжидания) {
  сбой({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "down");
  const auto начало = std::chrono::steady_clock::now();
  const auto итог = call("GET", "/v1/health", "");
  const auto прошло = std::chrono::steady_clock::now() - начало;
  ASSERT_FALSE(итог);
  EXPECT_EQ(какОтказ(итог.error()), nullptr) << итог.error().Текст();
  EXPECT_LT(прошло, std::chrono::milliseconds(800));
}

// A base slower to set up its connection than the next loses the race: its
// connection is closed before a byte of the request, and only the winner
// carries it, once.
TEST_F(Вызов, ПроигравшийНеПолучаетЗапроса) {
  podstavnoy::закрытьСоединения();
  сбой(1, "slow-handshake", {{"delay", 1.5}});
  const json тело = {{"up", true}};
  for (const char *метод : {"GET", "POST"}) {
    запомнитьБазу("");
    podstavnoy::закрытьСоединения();
    (void)call(метод, "/v1/stat", "", метод == std::string("POST") ? &тело : nullptr);
    EXPECT_EQ(последняяБаза(), "https://bill.zelk.test/app/api") << метод;
  }
  // Once the slow handshakes are over, still nothing reached the first base.
  Sleep(2000);
  EXPECT_EQ(базыЗапросов("/v1/stat"), (std::vector<int>{2, 2}));
  for (int з : запросовНаСоединение(1)) EXPECT_EQ(з, 0);
}

// A stalled answer: a GET goes to the next base as well and the first answer
// wins; a POST is sent once and waits for its own answer; a console command
// says what it waits for.
TEST_F(Вызов, ЗастрявшийОтвет) {
  сбой(1, "slow", {{"delay", 8}, {"path", "/v1/"}});
  std::vector<std::string> сказано;
  поставитьОжидание([&](const std::string &т) { сказано.push_back(т); });
  ASSERT_TRUE(call("GET", "/v1/health", ""));
  EXPECT_EQ(базыЗапросов("/v1/health"), (std::vector<int>{1, 2}));
  EXPECT_EQ(последняяБаза(), "https://bill.zelk.test/app/api");
  EXPECT_EQ(сказано, std::vector<std::string>{
                         "Сервер долго не отвечает — жду ответа на запрос GET /v1/health…"});

  запомнитьБазу("");
  const json тело = {{"up", true}};
  (void)call("POST", "/v1/stat", "", &тело);
  EXPECT_EQ(базыЗапросов("/v1/stat"), std::vector<int>{1});

  // Every base stalling: a clear failure in seconds, not eleven time limits.
  запомнитьБазу("");
  сбой("all", "slow", {{"delay", 40}, {"path", "/v1/pc-version"}});
  const auto начало = std::chrono::steady_clock::now();
  const auto о = call("GET", "/v1/pc-version", "");
  ASSERT_FALSE(о);
  EXPECT_TRUE(о.error().Есть(нетСвязи)) << о.error().Текст();
  EXPECT_LT(std::chrono::steady_clock::now() - начало, std::chrono::seconds(20));
  EXPECT_GE(базыЗапросов("/v1/pc-version").size(), 2u);
}

// Named hosts are looked up before curl starts: curl still fails a name
// without addresses as it did, still tries each address of a name in turn, and
// still leaves the name to a proxy when one is set.
TEST_F(Вызов, ИменаИщутсяЗаранее) {
  const std::string безАдреса = "nosuch." + std::string(nastroyki::Домен);
  const struct {
    std::string url;
    const wchar_t *прокси;
    std::string начало;
  } случаи[] = {
      {"https://" + безАдреса + "/app/api/v1/health", nullptr,
       "Could not resolve host: " + безАдреса},
      // A name with an address of each family: curl takes them as found.
      {"https://localhost:1/app/api/v1/health", nullptr, "Failed to connect to localhost port 1 "},
      {"https://" + безАдреса + "/app/api/v1/health", L"http://127.0.0.1:1",
       "Failed to connect to 127.0.0.1 port 1 "},
  };
  for (const auto &с : случаи) {
    SetEnvironmentVariableW(L"https_proxy", с.прокси);
    const auto ответ = запрос("GET", с.url, "", nullptr);
    SetEnvironmentVariableW(L"https_proxy", nullptr);
    ASSERT_FALSE(ответ) << с.url;
    EXPECT_TRUE(osnova::НачинаетсяС(ответ.error().Текст(), с.начало)) << ответ.error().Текст();
    const auto *был = ответ.error().Данные<HttpОтвет>();
    ASSERT_NE(был, nullptr) << с.url;
    EXPECT_FALSE(был->отправлен) << с.url;
  }
}

// The service's addresses only over https: the token would travel in the
// clear. Other hosts are not the service's business.
TEST_F(Вызов, АдресСервисаБезШифрованияНеВызывается) {
  const std::string имя = nastroyki::Домен;
  const std::string адресная = базыБезИмени().front();
  ASSERT_TRUE(адресная.starts_with("https://"));
  for (const std::string &url :
       {"http://" + имя + "/app/api/v1/health", "http://bill." + имя + "/app/api/v1/health",
        "http://" + адресная.substr(8) + "/v1/health"}) {
    const auto ответ = запрос("GET", url, "токен-для-проверки", nullptr);
    ASSERT_FALSE(ответ) << url;
    EXPECT_EQ(ответ.error().Текст(), "адрес сервиса без шифрования — запрос не отправлен: " + url);
  }
  EXPECT_TRUE(базыЗапросов("/v1/health").empty());
  const auto чужой = запрос("GET", "http://127.0.0.1:1/", "", nullptr);
  ASSERT_FALSE(чужой);
  EXPECT_TRUE(osnova::НачинаетсяС(чужой.error().Текст(), "Failed to connect to 127.0.0.1 port 1 "))
      << чужой.error().Текст();
}

} // namespace
