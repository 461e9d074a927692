// Secrets in memory: nothing of them stays in the buffer they leave.
#include "osnova/tayna.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace {

constexpr std::string_view ключ = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";

bool всёНули(const char *п, std::size_t n) {
  return std::all_of(п, п + n, [](char c) { return c == 0; });
}

TEST(Тайна, СтеретьОбнуляетВесьБуфер) {
  for (const std::string_view текст : {ключ, std::string_view("коротк")}) {
    SCOPED_TRACE(текст);
    std::string s(текст);
    s.reserve(200);
    const char *буфер = s.data();
    const std::size_t ёмкость = s.capacity();
    osnova::Стереть(s);
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.data(), буфер) << "the buffer is kept, so what was read is the old one";
    EXPECT_TRUE(всёНули(буфер, ёмкость));
  }
}

// The object's own bytes after its end: a short secret lives there (the
// small-string buffer), and must be gone.
TEST(Тайна, КороткаяСтираетсяВКонце) {
  alignas(osnova::Тайна) char место[sizeof(osnova::Тайна)];
  auto *т = new (место) osnova::Тайна("секр");
  ASSERT_EQ(std::string_view(*т), "секр");
  т->~Тайна();
  EXPECT_EQ(std::search(место, место + sizeof место, std::begin("секр"), std::end("секр") - 1),
            место + sizeof место);
}

// Assigned over, the old content goes first; it passes wherever a string is
// taken.
TEST(Тайна, ПрисваиваниеИПередача) {
  osnova::Тайна т{std::string(ключ)};
  const char *буфер = т.data();
  const std::size_t ёмкость = т.capacity();
  т = osnova::Тайна("x");
  EXPECT_EQ(т, "x");
  if (т.data() == буфер) {
    EXPECT_TRUE(всёНули(буфер + 1, ёмкость - 1));
  }
  const auto длина = [](const std::string &s) { return s.size(); };
  EXPECT_EQ(длина(т), 1u);
}

// Appended piece by piece, as a reply arrives: the text is whole, and the
// buffer grows by doubling, not by each piece (a 4 MiB reply comes in
// thousands of pieces).
TEST(Тайна, ДописатьПоКускам) {
  const struct {
    const char *что;
    std::size_t кусок, кусков;
  } случаи[] = {{"empty pieces", 0, 3}, {"one byte", 1, 1000}, {"16 KiB", 16384, 256}};
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    osnova::Тайна т;
    std::string ждём;
    int переездов = 0;
    for (std::size_t i = 0; i < с.кусков; ++i) {
      const std::string кусок(с.кусок, static_cast<char>('a' + i % 26));
      const char *было = т.data();
      osnova::Дописать(т, кусок);
      ждём += кусок;
      переездов += т.data() != было;
    }
    EXPECT_EQ(т, ждём);
    EXPECT_LE(переездов, 24);
  }
}

} // namespace
