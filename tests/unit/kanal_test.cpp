#include "kanal/kanal.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace kanal;

namespace {

// A stream as a pipe gives it: at most `порция` bytes per read, and optionally a
// failure once `сбойНа` bytes have been handed out.
struct Поток {
  std::string байты;
  std::size_t порция = SIZE_MAX;
  std::size_t сбойНа = SIZE_MAX;
  osnova::Ошибка сбой = osnova::Ошибка::Особая("труба сломана");
  std::size_t позиция = 0;
  std::size_t запрошено = 0;

  Читатель читатель() {
    return [this](char *буфер, std::size_t n) -> osnova::Итог<std::size_t> {
      запрошено += n;
      if (позиция >= сбойНа) return osnova::Сбой(сбой);
      const std::size_t к = std::min({n, порция, байты.size() - позиция, сбойНа - позиция});
      байты.copy(буфер, к, позиция);
      позиция += к;
      return к;
    };
  }
};

// Every write call kept apart, so that the split into header and body shows.
struct Запись {
  std::vector<std::string> вызовы;
  std::size_t сбойНа = SIZE_MAX;
  osnova::Ошибка сбой = osnova::Ошибка::Особая("запись не удалась");

  Писатель писатель() {
    return [this](const char *данные, std::size_t n) -> osnova::Готово {
      if (вызовы.size() == сбойНа) {
        вызовы.emplace_back();
        return osnova::Сбой(сбой);
      }
      вызовы.emplace_back(данные, n);
      return {};
    };
  }
  std::string всё() const {
    std::string s;
    for (const auto &в : вызовы) s += в;
    return s;
  }
};

std::string заголовок(std::uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
          static_cast<char>(n >> 24)};
}

// Every character the label may hold, cycled to the wanted length.
std::string метка(std::size_t n) {
  const std::string можно = "0123456789-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += можно[i % можно.size()];
  return s;
}

std::string опустить(const std::string &м) {
  return R"({"v":1,"deystvie":"opustit","metka":")" + м + R"("})";
}

} // namespace

TEST(Канал, ЗаголовокДлинаМладшимБайтомВперёд) {
  const struct {
    std::size_t длина;
    std::string заголовок;
  } случаи[] = {
      {1, std::string("\x01\x00\x00\x00", 4)},
      {300, std::string("\x2C\x01\x00\x00", 4)},
      {65535, std::string("\xFF\xFF\x00\x00", 4)},
      {65536, std::string("\x00\x00\x01\x00", 4)},
  };
  for (const auto &с : случаи) {
    Запись з;
    ASSERT_TRUE(ЗаписатьТело(з.писатель(), std::string(с.длина, 'x'))) << с.длина;
    ASSERT_EQ(з.вызовы.size(), 2u) << с.длина;
    EXPECT_EQ(з.вызовы[0], с.заголовок) << с.длина;
    EXPECT_EQ(з.вызовы[1], std::string(с.длина, 'x')) << с.длина;
  }

  // The same through a whole reply whose JSON is exactly 300 bytes.
  Ответ о{.Метка = "1-2", .Ошибка = ""};
  о.Ошибка.assign(300 - Тело(о).size(), 'e');
  ASSERT_EQ(Тело(о).size(), 300u);
  Запись з;
  ASSERT_TRUE(Записать(з.писатель(), о));
  ASSERT_EQ(з.вызовы.size(), 2u);
  EXPECT_EQ(з.вызовы[0], std::string("\x2C\x01\x00\x00", 4));
  EXPECT_EQ(з.вызовы[1], Тело(о));
}

TEST(Канал, ПисательОтказываетНеЗаписавНиБайта) {
  Запрос большой{.В = 1, .Действие = "podnyat", .Метка = "a", .Конфиг = ""};
  большой.Конфиг.assign(НаибольшееТело, 'k');
  Ответ большойОтвет{.Метка = "a", .Ошибка = std::string(НаибольшееТело - 20, 'e')};
  ASSERT_GT(Тело(большойОтвет).size(), НаибольшееТело);
  const struct {
    const char *что;
    std::function<osnova::Готово(const Писатель &)> записать;
    std::string ошибка;
  } случаи[] = {
      {"65537 байт",
       [](const Писатель &п) { return ЗаписатьТело(п, std::string(НаибольшееТело + 1, 'x')); },
       "сообщение больше 64 КБ"},
      {"пустое тело", [](const Писатель &п) { return ЗаписатьТело(п, ""); },
       "длина сообщения недопустима"},
      {"запрос", [&](const Писатель &п) { return Записать(п, большой); }, "сообщение больше 64 КБ"},
      {"ответ", [&](const Писатель &п) { return Записать(п, большойОтвет); },
       "сообщение больше 64 КБ"},
  };
  for (const auto &с : случаи) {
    Запись з;
    const auto г = с.записать(з.писатель());
    ASSERT_FALSE(г) << с.что;
    EXPECT_EQ(г.error().Текст(), с.ошибка) << с.что;
    EXPECT_TRUE(з.вызовы.empty()) << с.что;
  }
}

TEST(Канал, СбойЗаписиВозвращаетсяКакЕсть) {
  // Failing header: the body is not attempted. Failing body: its error comes back.
  for (const std::size_t сбойНа : {0u, 1u}) {
    Запись з;
    з.сбойНа = сбойНа;
    const auto г = Записать(з.писатель(), Ответ{.Метка = "m", .Ошибка = ""});
    ASSERT_FALSE(г) << сбойНа;
    EXPECT_TRUE(г.error().Есть(з.сбой)) << сбойНа;
    EXPECT_EQ(з.вызовы.size(), сбойНа + 1) << сбойНа;
  }
}

TEST(Канал, ТелоТудаИОбратноПриЛюбыхПорциях) {
  for (const std::size_t длина : {1u, 300u, 65536u}) {
    for (const std::size_t порция : {std::size_t(1), std::size_t(3), std::size_t(4096), SIZE_MAX}) {
      // Two frames back to back: the first read must stop at its own end.
      std::string тело(длина, '\0');
      for (std::size_t i = 0; i < длина; ++i) тело[i] = static_cast<char>(i * 7 + 1);
      Запись з;
      ASSERT_TRUE(ЗаписатьТело(з.писатель(), тело));
      ASSERT_TRUE(ЗаписатьТело(з.писатель(), "второе"));
      Поток п{.байты = з.всё(), .порция = порция};
      const auto первое = Прочитать(п.читатель());
      ASSERT_TRUE(первое) << длина << "/" << порция << ": " << первое.error().Текст();
      EXPECT_EQ(*первое, тело) << длина << "/" << порция;
      EXPECT_EQ(п.позиция, 4 + длина) << длина << "/" << порция;
      const auto второе = Прочитать(п.читатель());
      ASSERT_TRUE(второе) << длина << "/" << порция;
      EXPECT_EQ(*второе, "второе");
    }
  }
}

TEST(Канал, ЧтецОтказываетПоДлинеНеЧитаяДальше) {
  for (const std::uint32_t длина : {0u, 65537u, 131072u, 0xFFFFFFFFu}) {
    Поток п{.байты = заголовок(длина) + std::string(100, '{')};
    const auto т = Прочитать(п.читатель());
    ASSERT_FALSE(т) << длина;
    EXPECT_EQ(т.error().Текст(), "длина сообщения недопустима") << длина;
    EXPECT_FALSE(т.error().Есть(КонецПотока)) << длина;
    // Only the header was asked for: no buffer for the announced body was ever needed.
    EXPECT_EQ(п.запрошено, 4u) << длина;
  }
}

TEST(Канал, КороткийПотокЭтоКонецПотока) {
  const std::string случаи[] = {
      "",
      "\x2C",
      std::string("\x2C\x01\x00", 3),
      заголовок(10) + "abc",
      заголовок(65536) + std::string(65535, 'x'),
  };
  for (const auto &байты : случаи) {
    for (const std::size_t порция : {std::size_t(1), SIZE_MAX}) {
      Поток п{.байты = байты, .порция = порция};
      const auto т = Прочитать(п.читатель());
      ASSERT_FALSE(т) << байты.size();
      EXPECT_TRUE(т.error().Есть(КонецПотока)) << байты.size() << ": " << т.error().Текст();
    }
  }
}

TEST(Канал, СбойЧтенияВозвращаетсяКакЕсть) {
  const std::string кадр = заголовок(20) + std::string(20, 'b');
  // In the header, right after it, and inside the body.
  for (const std::size_t сбойНа : {0u, 2u, 4u, 13u}) {
    Поток п{.байты = кадр, .порция = 3, .сбойНа = сбойНа};
    const auto т = Прочитать(п.читатель());
    ASSERT_FALSE(т) << сбойНа;
    EXPECT_TRUE(т.error().Есть(п.сбой)) << сбойНа;
    EXPECT_EQ(т.error().Текст(), "труба сломана") << сбойНа;
    EXPECT_FALSE(т.error().Есть(КонецПотока)) << сбойНа;
  }
}

TEST(Канал, ВернаяМетка) {
  const struct {
    std::string метка;
    bool верна;
  } случаи[] = {
      {метка(1), true},
      {метка(64), true},
      {"-", true},
      {"1712345678901234567-4242", true},
      {"", false},
      {метка(65), false},
      {"a_b", false},
      {"a b", false},
      {"ab\n", false},
      {"метка", false},
      // The neighbours of each allowed range.
      {"/", false},
      {":", false},
      {"@", false},
      {"[", false},
      {"`", false},
      {"{", false},
      {",", false},
      {".", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto &с : случаи) EXPECT_EQ(ВернаяМетка(с.метка), с.верна) << с.метка;
}

TEST(Канал, РазборЗапроса) {
  const struct {
    std::string тело;
    std::string ошибка; // empty: accepted
    std::string метка;  // the label returned in either case
  } случаи[] = {
      {R"({"v":1,"deystvie":"podnyat","metka":"a-1","konfig":"[Interface]"})", "", "a-1"},
      {опустить("a-1"), "", "a-1"},
      {опустить(метка(64)), "", метка(64)},
      // Unknown keys are ignored; null is the same as a missing key.
      {R"({"x":[1],"v":1,"deystvie":"opustit","metka":"q","konfig":null})", "", "q"},
      {R"({"metka":"q","v":1,"deystvie":"opustit"})", "", "q"},

      {R"({"v":2,"deystvie":"opustit","metka":"q"})", "версия запроса 2 не поддерживается", "q"},
      {R"({"deystvie":"opustit","metka":"q"})", "версия запроса 0 не поддерживается", "q"},
      {R"({"v":-1,"deystvie":"opustit","metka":"q"})", "версия запроса -1 не поддерживается", "q"},
      // The version decides before the label, the label before the action.
      {R"({"v":0,"deystvie":"x","metka":""})", "версия запроса 0 не поддерживается", ""},
      {R"({"v":1,"deystvie":"x","metka":"a_b"})", "метка запроса неверна", "a_b"},

      {опустить(метка(65)), "метка запроса неверна", метка(65)},
      {опустить(""), "метка запроса неверна", ""},
      {R"({"v":1,"deystvie":"opustit"})", "метка запроса неверна", ""},
      {опустить("a_b"), "метка запроса неверна", "a_b"},
      {опустить("a b"), "метка запроса неверна", "a b"},

      {R"({"v":1,"deystvie":"OPUSTIT","metka":"q"})", "неизвестное задание", "q"},
      {R"({"v":1,"deystvie":"Podnyat","metka":"q","konfig":"k"})", "неизвестное задание", "q"},
      {R"({"v":1,"deystvie":"opustit ","metka":"q"})", "неизвестное задание", "q"},
      {R"({"v":1,"metka":"q"})", "неизвестное задание", "q"},
      {R"({"v":1,"deystvie":"opustit","metka":"q","konfig":"k"})",
       "настройка при опускании не нужна", "q"},
      {R"({"v":1,"deystvie":"podnyat","metka":"q"})", "настройка не передана", "q"},
      {R"({"v":1,"deystvie":"podnyat","metka":"q","konfig":""})", "настройка не передана", "q"},

      // Wrong types: the other fields are still decoded.
      {R"({"v":"1","deystvie":"opustit","metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":1.5,"deystvie":"opustit","metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":1.0,"deystvie":"opustit","metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":true,"deystvie":"opustit","metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":9223372036854775808,"deystvie":"opustit","metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":1,"deystvie":["opustit"],"metka":"q"})", "запрос не разобран", "q"},
      {R"({"v":1,"deystvie":"podnyat","metka":"q","konfig":{}})", "запрос не разобран", "q"},
      {R"({"v":1,"deystvie":"opustit","metka":7})", "запрос не разобран", ""},
      // Not a JSON object at all.
      {R"([{"v":1,"deystvie":"opustit","metka":"q"}])", "запрос не разобран", ""},
      {R"("opustit")", "запрос не разобран", ""},
      {"null", "запрос не разобран", ""},
      {"1", "запрос не разобран", ""},
      {"", "запрос не разобран", ""},
      {R"({"v":1,"deystvie":"opustit","metka":"q")", "запрос не разобран", ""},
      {R"({"v":1,"deystvie":"opustit","metka":"q"} {})", "запрос не разобран", ""},
      {"{\"v\":1,\"deystvie\":\"opustit\",\"metka\":\"q\xff\"}", "запрос не разобран", ""},
  };
  for (const auto &с : случаи) {
    const Разбор р = Разобрать(с.тело);
    EXPECT_EQ(р.ошибка ? р.ошибка->Текст() : "", с.ошибка) << с.тело;
    EXPECT_EQ(р.запрос.Метка, с.метка) << с.тело;
  }
}

TEST(Канал, РазборОтдаётВсеПоля) {
  const Разбор р = Разобрать(R"({"v":1,"deystvie":"podnyat","metka":"a-1","konfig":"x\ny"})");
  EXPECT_FALSE(р.ошибка);
  EXPECT_EQ(р.запрос.В, 1);
  EXPECT_EQ(р.запрос.Действие, "podnyat");
  EXPECT_EQ(р.запрос.Метка, "a-1");
  EXPECT_EQ(р.запрос.Конфиг, "x\ny");
}

TEST(Канал, JSONПорядокКлючейИПропуски) {
  const struct {
    std::string тело;
    std::string ожидается;
  } случаи[] = {
      {Тело(Запрос{.В = 1, .Действие = "opustit", .Метка = "a-1", .Конфиг = ""}),
       R"({"v":1,"deystvie":"opustit","metka":"a-1"})"},
      {Тело(Запрос{.В = 1, .Действие = "podnyat", .Метка = "a-1", .Конфиг = "k"}),
       R"({"v":1,"deystvie":"podnyat","metka":"a-1","konfig":"k"})"},
      {Тело(Запрос{}), R"({"v":0,"deystvie":"","metka":""})"},
      {Тело(Ответ{.Метка = "a-1", .Ошибка = ""}), R"({"metka":"a-1","oshibka":""})"},
      {Тело(Ответ{.Метка = "", .Ошибка = "нет"}), R"({"metka":"","oshibka":"нет"})"},
  };
  for (const auto &с : случаи) EXPECT_EQ(с.тело, с.ожидается);
}

TEST(Канал, НастройкаСПереводамиСтрокИКириллицейДоходитЦеликом) {
  const Запрос з{.В = 1,
                 .Действие = "podnyat",
                 .Метка = "1712345678901234567-4242",
                 .Конфиг = "[Interface]\r\nPrivateKey = ключ\n# «Москва» \"кавычки\" \\ \t\n"};
  Запись запись;
  ASSERT_TRUE(Записать(запись.писатель(), з));
  // Line breaks travel escaped, Cyrillic as plain UTF-8.
  EXPECT_NE(запись.вызовы[1].find(R"(\r\nPrivateKey = ключ\n)"), std::string::npos);
  EXPECT_EQ(запись.вызовы[1].find('\n'), std::string::npos);

  Поток п{.байты = запись.всё(), .порция = 5};
  const auto тело = Прочитать(п.читатель());
  ASSERT_TRUE(тело);
  const Разбор р = Разобрать(*тело);
  EXPECT_FALSE(р.ошибка);
  EXPECT_EQ(р.запрос.В, з.В);
  EXPECT_EQ(р.запрос.Действие, з.Действие);
  EXPECT_EQ(р.запрос.Метка, з.Метка);
  EXPECT_EQ(р.запрос.Конфиг, з.Конфиг);

  const Ответ о{.Метка = з.Метка, .Ошибка = "не удалось поднять туннель:\nотказано"};
  Запись записьОтвета;
  ASSERT_TRUE(Записать(записьОтвета.писатель(), о));
  Поток пОтвета{.байты = записьОтвета.всё()};
  const auto телоОтвета = Прочитать(пОтвета.читатель());
  ASSERT_TRUE(телоОтвета);
  const auto разобран = РазобратьОтвет(*телоОтвета);
  ASSERT_TRUE(разобран);
  EXPECT_EQ(разобран->Метка, о.Метка);
  EXPECT_EQ(разобран->Ошибка, о.Ошибка);
}

TEST(Канал, НеверныйUTF8НеРоняетЗапись) {
  const Запрос з{.В = 1,
                 .Действие = "podnyat",
                 .Метка = "q",
                 .Конфиг = "a\xff"
                           "b"};
  std::string тело;
  ASSERT_NO_THROW(тело = Тело(з));
  const Разбор р = Разобрать(тело);
  EXPECT_FALSE(р.ошибка);
  EXPECT_EQ(р.запрос.Конфиг, "a\xEF\xBF\xBD"
                             "b");
}

TEST(Канал, РазборОтвета) {
  const struct {
    std::string тело;
    std::optional<Ответ> ответ;
  } случаи[] = {
      {R"({"metka":"a-1","oshibka":""})", Ответ{.Метка = "a-1", .Ошибка = ""}},
      {R"({"oshibka":"сбой","metka":"a-1","x":1})", Ответ{.Метка = "a-1", .Ошибка = "сбой"}},
      {R"({"oshibka":"сбой"})", Ответ{.Метка = "", .Ошибка = "сбой"}},
      {R"({"metka":null})", Ответ{}},
      {R"({"metka":"a-1","oshibka":5})", std::nullopt},
      {R"({"metka":["a"]})", std::nullopt},
      {R"(["a-1",""])", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &с : случаи) {
    const auto о = РазобратьОтвет(с.тело);
    ASSERT_EQ(о.has_value(), с.ответ.has_value()) << с.тело;
    if (о) {
      EXPECT_EQ(о->Метка, с.ответ->Метка) << с.тело;
      EXPECT_EQ(о->Ошибка, с.ответ->Ошибка) << с.тело;
    } else {
      EXPECT_EQ(о.error().Текст(), "ответ помощника не разобран") << с.тело;
    }
  }
}

TEST(Канал, ДопускПоSID) {
  const std::string владелец = "S-1-5-21-1-2-3-1001";
  const Собеседник свой{владелец, false}, чужой{"S-1-5-21-1-2-3-1002", false},
      чужойАдмин{"S-1-5-21-1-2-3-1002", true}, система{"S-1-5-18", false},
      сервис{"S-1-5-19", false}, похожий{"S-1-5-21-1-2-3-10011", false}, пустой{"", false};
  const struct {
    const char *что;
    std::vector<Собеседник> кто;
    std::string владелец;
    bool служит;
  } случаи[] = {
      {"владелец", {свой}, владелец, true},
      {"владелец по обоим жетонам", {свой, свой}, владелец, true},
      {"другой пользователь", {чужой}, владелец, false},
      {"администратор", {чужойАдмин}, владелец, true},
      {"LocalSystem", {система}, владелец, true},
      {"LocalService не система", {сервис}, владелец, false},
      {"SID длиннее владельца", {похожий}, владелец, false},
      {"канал говорит за владельца, процесс чужой", {свой, чужой}, владелец, false},
      {"процесс владельца, канал чужой", {чужой, свой}, владелец, false},
      {"никто не опознан", {}, владелец, false},
      {"пустой SID при пустом владельце", {пустой}, "", false},
      {"поддельный владелец", {свой}, "S-1-5-21-9-9-9-500", false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    const auto отказ = Допуск(с.кто, с.владелец);
    EXPECT_EQ(!отказ, с.служит);
    if (отказ) {
      EXPECT_TRUE(отказ->Есть(ЧужойПользователь));
      EXPECT_EQ(отказ->Текст(),
                "помощник служит только пользователю, который его установил, и администраторам");
    }
  }
}
