#include "chistka/chistka.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Keys of 32 random bytes and the first 8 hex digits of the SHA-256 of their text.
const std::string К1 = "2o/a1FfcU223L2tD9z/6I74ji5JMhbTdZF+q4IByicM=";
const std::string О1 = "ключ#64dc8014";
const std::string К2 = "hT4Z6zMEDSlLzWuWJTw1JDsLvwgfTMXM4TKoODak18s=";
const std::string О2 = "ключ#9b18c817";
const std::string К3 = "XHrH0v7hABwGS813VDWDIWcVAaznImzrktMBI5L4n1g=";
const std::string О3 = "ключ#eb8c3539";

struct Случай {
  std::string было;
  std::string стало;
};

template <size_t N> void Проверить(const Случай (&случаи)[N]) {
  for (const auto &с : случаи) EXPECT_EQ(chistka::Вычистить(с.было), с.стало) << с.было;
}

size_t Сколько(std::string_view т, std::string_view что) {
  size_t n = 0;
  for (size_t i = т.find(что); i != std::string_view::npos; i = т.find(что, i + что.size())) ++n;
  return n;
}

} // namespace

TEST(Чистка, БезСекретов) {
  const Случай случаи[] = {
      {"", ""},
      {"подключено за 2.5 с", "подключено за 2.5 с"},
      {"https://example.test/v1/me?page=2&lang=ru", "https://example.test/v1/me?page=2&lang=ru"},
      {R"({"user": "u", "id": 7})", R"({"user": "u", "id": 7})"},
  };
  Проверить(случаи);
}

TEST(Чистка, КлючВКонфигурации) {
  const Случай случаи[] = {
      {"PrivateKey = " + К1, "PrivateKey = ***"},
      {"PresharedKey=" + К2 + "\n", "PresharedKey=***\n"},
      {"privatekey: secret rest", "privatekey: *** rest"},
      {"PRESHAREDKEY\t:\tx", "PRESHAREDKEY\t:\t***"},
      {"PrivateKey\v=\fключ", "PrivateKey\v=\f***"},
      // The stars replace everything up to the next white space.
      {"PrivateKey=a\"b,c d", "PrivateKey=*** d"},
      // \s* crosses line ends, so a missing value takes the next word instead.
      {"PrivateKey =\nAddress = 10.0.0.2/32", "PrivateKey =\n*** = 10.0.0.2/32"},
      {"PrivateKey = ", "PrivateKey = "},
      {"PrivateKey =\r\n", "PrivateKey =\r\n"},
      {"PrivateKey", "PrivateKey"},
      {"PrivateKey value", "PrivateKey value"},
      {"PrivateKeys = x", "PrivateKeys = x"},
      {"Private Key = x", "Private Key = x"},
      {"MyPrivateKey=x", "MyPrivateKey=***"},
      {"PrivateKeyPrivateKey = x", "PrivateKeyPrivateKey = ***"},
      {"PrivateKey = a\nPresharedKey = b", "PrivateKey = ***\nPresharedKey = ***"},
      // The value itself is not searched again: the match resumes after it.
      {"PrivateKey=PrivateKey=x y", "PrivateKey=*** y"},
  };
  Проверить(случаи);
}

TEST(Чистка, Токен) {
  const Случай случаи[] = {
      {"Authorization: Bearer eyJhbGciOi.J9-x_y~z+/=", "Authorization: Bearer ***"},
      {"authorization:bearer\tTOKEN rest", "authorization:bearer\t*** rest"},
      {"AUTHORIZATION :  BEARER  abc", "AUTHORIZATION :  BEARER  ***"},
      {"Bearer abc", "Bearer ***"},
      {"заголовок Bearer abc,def", "заголовок Bearer ***,def"},
      {"Bearer\n\nabc", "Bearer\n\n***"},
      {"Bearerabc", "Bearerabc"},
      {"Bearer ", "Bearer "},
      {"Bearer ,abc", "Bearer ,abc"},
      {"Bearer токен", "Bearer токен"},
      {"Authorization: Bearer ", "Authorization: Bearer "},
      {"Authorization: Basic abc", "Authorization: Basic abc"},
      // Without the colon the header name is not part of the match, Bearer still is.
      {"Authorization Bearer abc", "Authorization Bearer ***"},
      {"Authorization:: Bearer abc", "Authorization:: Bearer ***"},
      {"Bearer a Bearer b", "Bearer *** Bearer ***"},
  };
  Проверить(случаи);
}

TEST(Чистка, ПараметрЗапроса) {
  const Случай случаи[] = {
      {"GET /v1/x?token=abc&page=2 200", "GET /v1/x?token=***&page=2 200"},
      {"/v1/x?page=2&token=abc", "/v1/x?page=2&token=***"},
      {"?k=1", "?k=***"},
      {"?key=x", "?key=***"},
      {"&tok=x", "&tok=***"},
      {"?secret=x", "?secret=***"},
      {"?code=123456", "?code=***"},
      {"?sig=ab/c+d", "?sig=***"},
      {"?pass=x", "?pass=***"},
      {"?password=x", "?password=***"},
      {"?api_key=x", "?api_key=***"},
      {"?K=v&KEY=w&Token=t&PassWord=p", "?K=***&KEY=***&Token=***&PassWord=***"},
      // The value stops at &, white space and quotes.
      {"?token=a b", "?token=*** b"},
      {"?token=a\"b", "?token=***\"b"},
      {"?token=a'b", "?token=***'b"},
      {"url=\"/x?code=abc\"", "url=\"/x?code=***\""},
      {"?token=&page=2", "?token=&page=2"},
      {"?token= x", "?token= x"},
      {"?token='x'", "?token='x'"},
      {"?keys=x", "?keys=x"},
      {"?passw=x", "?passw=x"},
      {"?api-key=x", "?api-key=x"},
      {"token=x", "token=x"},
      {"#token=x", "#token=x"},
      {"?token==x", "?token=***"},
      {"?code=ключ", "?code=***"},
      // Only the first = ends the name; the value may hold more of them.
      {"?k=a=b&x=1", "?k=***&x=1"},
  };
  Проверить(случаи);
}

TEST(Чистка, ЧленJSON) {
  const Случай случаи[] = {
      {R"({"login": "u", "password": "hunter2", "n": 1})",
       R"({"login": "u", "password": "***", "n": 1})"},
      {R"({"token":"abc"})", R"({"token":"***"})"},
      {R"({"private_key":"a","privatekey":"b"})", R"({"private_key":"***","privatekey":"***"})"},
      {R"({"preshared_key":"a","presharedkey":"b"})",
       R"({"preshared_key":"***","presharedkey":"***"})"},
      {R"({"secret":"a","code":"b","sig":"c","api_key":"d"})",
       R"({"secret":"***","code":"***","sig":"***","api_key":"***"})"},
      {R"({"PassWord" :
  "x y"})",
       R"({"PassWord" :
  "***"})"},
      // An empty value still gets stars, an unclosed one loses the rest of the text.
      {R"({"password":""})", R"({"password":"***"})"},
      {R"({"password":"abc, "n": 1)", R"({"password":"***"n": 1)"},
      {R"("password":"abc)", R"("password":"***)"},
      // The value ends at the first quote, even an escaped one.
      {R"({"password":"a\"b"})", R"({"password":"***"b"})"},
      {R"({"password": 5})", R"({"password": 5})"},
      {R"({"password": null})", R"({"password": null})"},
      {R"({"passwords":"x"})", R"({"passwords":"x"})"},
      {R"({"private-key":"x"})", R"({"private-key":"x"})"},
      {R"({password:"x"})", R"({password:"x"})"},
      {R"({"key":"x"})", R"({"key":"x"})"},
  };
  Проверить(случаи);
}

TEST(Чистка, КлючБезИмени) {
  const Случай случаи[] = {
      {К1, О1},
      {К2, О2},
      {"PublicKey = " + К3, "PublicKey = " + О3},
      // The same key gives the same digits every time.
      {К1 + " " + К2 + " " + К1, О1 + " " + О2 + " " + О1},
      {К1 + К2, О1 + О2},
      {К1 + "=", О1 + "="},
      // The pattern is not anchored: the 44 characters before an "=" match inside a
      // longer base64 run.
      {"abc+/" + К2, "abc+/" + О2},
      {"ключ:" + К3 + "!", "ключ:" + О3 + "!"},
      // Too short, or a last character that a 32-byte key cannot end with.
      {К1.substr(1), К1.substr(1)},
      {К1.substr(0, 42) + "N=", К1.substr(0, 42) + "N="},
      {К1.substr(0, 43), К1.substr(0, 43)},
      {К1.substr(0, 20) + "-" + К1.substr(21), К1.substr(0, 20) + "-" + К1.substr(21)},
      // Case matters here: the last character's set is not closed under case.
      {К1.substr(0, 42) + "m=", К1.substr(0, 42) + "m="},
  };
  Проверить(случаи);
}

TEST(Чистка, ПорядокПравил) {
  const Случай случаи[] = {
      // Stars come first, so the key of a PrivateKey line is not fingerprinted.
      {"[Interface]\nPrivateKey = " + К1 + "\n[Peer]\nPublicKey = " + К2 +
           "\nPresharedKey = " + К3 + "\n",
       "[Interface]\nPrivateKey = ***\n[Peer]\nPublicKey = " + О2 + "\nPresharedKey = ***\n"},
      {"?key=" + К1 + "&pub=" + К2, "?key=***&pub=" + О2},
      {R"({"private_key":")" + К1 + R"(","public_key":")" + К2 + R"("})",
       R"({"private_key":"***","public_key":")" + О2 + R"("})"},
      {"Authorization: Bearer " + К1, "Authorization: Bearer ***"},
      // The stars of one rule are never taken for part of a later one's match.
      {"PrivateKey=x?token=y", "PrivateKey=***"},
      {"Bearer ?token=abc", "Bearer ?token=***"},
  };
  Проверить(случаи);
}

TEST(Чистка, МегабайтЖурнала) {
  const std::string блок = "2024-05-01 10:00:00  POST /v1/pair?token=abc123&n=1 -> 200\n"
                           "2024-05-01 10:00:01  ключ сервера " +
                           К2 +
                           "\n"
                           "2024-05-01 10:00:02  Authorization: Bearer eyJ.abc-def\n"
                           "2024-05-01 10:00:03  ответ {\"password\": \"p\", \"n\": 2}\n"
                           "PrivateKey = " +
                           К1 + "\n";
  const std::string чистыйБлок = chistka::Вычистить(блок);
  ASSERT_EQ(Сколько(чистыйБлок, "***"), 4u) << чистыйБлок;
  ASSERT_EQ(Сколько(чистыйБлок, О2), 1u) << чистыйБлок;

  std::string текст, ожидание;
  size_t блоков = 0;
  while (текст.size() < (1u << 20)) {
    текст += блок;
    ожидание += чистыйБлок;
    ++блоков;
  }
  const std::string итог = chistka::Вычистить(текст);
  EXPECT_EQ(Сколько(итог, "***"), 4 * блоков);
  EXPECT_EQ(Сколько(итог, О2), блоков);
  EXPECT_EQ(итог, ожидание);
}

TEST(Чистка, МегабайтОднойСтрокой) {
  // No white space: one PrivateKey at the start hides the whole rest of the line.
  std::string хвост;
  while (хвост.size() < (1u << 20)) хвост += К1 + "&k=v&";
  EXPECT_EQ(chistka::Вычистить("PrivateKey=" + хвост), "PrivateKey=***");

  const std::string итог = chistka::Вычистить(хвост);
  const size_t кусков = хвост.size() / (К1.size() + 5);
  EXPECT_EQ(Сколько(итог, О1), кусков);
  EXPECT_EQ(Сколько(итог, "&k=***"), кусков);
  EXPECT_EQ(итог.size(), кусков * (О1.size() + 7));

  // A megabyte of base64 with no "=" anywhere but after the last key.
  std::string base64(1u << 20, 'A');
  for (size_t i = 0; i < base64.size(); i += 7) base64[i] = '/';
  EXPECT_EQ(chistka::Вычистить(base64), base64);
  EXPECT_EQ(chistka::Вычистить(base64 + К3), base64 + О3);

  // Beginnings of every rule that never come to a match.
  std::string почти;
  while (почти.size() < (1u << 20)) почти += "\"password\":&token?k&Bearer,PrivateKey;";
  EXPECT_EQ(chistka::Вычистить(почти), почти);
}

TEST(АргументыДляЖурнала, КодВходаСкрыт) {
  using V = std::vector<std::string>;
  const struct {
    V вход, журнал;
  } случаи[] = {
      {{"вход", "AB12CD"}, {"вход", "***"}},
      {{"login", "ab12cd", "лишний"}, {"login", "***", "***"}},
      {{"вход"}, {"вход"}},
      {{"подключить", "12"}, {"подключить", "12"}},
      {{"версия", "вход"}, {"версия", "вход"}},
      {{}, {}},
  };
  for (const auto &с : случаи) EXPECT_EQ(chistka::АргументыДляЖурнала(с.вход), с.журнал);
}
