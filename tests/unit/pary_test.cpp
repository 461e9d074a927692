/*
 * Checks X25519 key pairs made from 32 raw bytes, and the comparison of a configuration's binding
 * with the pair held here. Two helpers build the input bytes, from hex text or from one repeated
 * value, and the pair tests pass them through clamping to base64 text. The comparison needs no
 * keys: its table starts from a binding that matches and changes single values. Several cases
 * break more than one rule at once, so the table also fixes the order of the checks: pair,
 * service, device, generation, key.
 */
#include "pary/pary.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads two digits per byte, so it needs at least 64 hex digits. Shorter text makes substr or
// stoul throw and ends the test, and digits past the 64th are ignored.
std::array<std::uint8_t, 32> изHex(std::string_view h) {
  std::array<std::uint8_t, 32> b{};
  for (size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>(std::stoul(std::string(h.substr(2 * i, 2)), nullptr, 16));
  return b;
}

std::array<std::uint8_t, 32> всеРавны(std::uint8_t x) {
  std::array<std::uint8_t, 32> b;
  b.fill(x);
  return b;
}

} // namespace

TEST(Пары, Зажать) {
  const struct {
    std::array<std::uint8_t, 32> вход;
    std::uint8_t первый, последний;
  } случаи[] = {
      {всеРавны(0x00), 0x00, 0x40}, {всеРавны(0xFF), 0xF8, 0x7F}, {всеРавны(0x07), 0x00, 0x47},
      {всеРавны(0x80), 0x80, 0x40}, {всеРавны(0x41), 0x40, 0x41},
  };
  // Clamping clears the low three bits of the first byte; in the last byte it clears the top bit
  // and sets the next one. So 0xFF becomes 0xF8 at the front and 0x7F at the end, while 0x07
  // becomes 0x00 and 0x47.
  for (const auto &с : случаи) {
    const auto з = pary::Зажать(с.вход);
    EXPECT_EQ(з[0], с.первый) << int(с.вход[0]);
    EXPECT_EQ(з[31], с.последний) << int(с.вход[0]);
    // The 30 bytes in between must come through unchanged.
    for (size_t i = 1; i < 31; ++i) EXPECT_EQ(з[i], с.вход[i]) << i;
  }
}

// Known answers from RFC 7748, section 6.1 (Alice and Bob). The private keys there
// are not clamped; the pair holds the clamped scalar, which gives the same public key.
TEST(Пары, ПараИзИзвестныеОтветы) {
  const struct {
    std::string_view закрытыйHex, закрытый, открытый;
  } случаи[] = {
      {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
       // 70 ... 6a: the first byte 0x77 and the last 0x2a clamped.
       "cAdtCnMYpX08FsFyUbJmRd9ML4frwJkqsXf7pR25LGo=",
       "hSDwCYkwp1R0i33ctD73Wg2/Og0mOBr066SpjqqbTmo="},
      {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
       "WKsIfmJKikt54X+Lg4AO5m87sSkmGLb9HC+LJ/+I4Gs=",
       "3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08="},
  };
  for (const auto &с : случаи) {
    const auto п = pary::ПараИз(изHex(с.закрытыйHex));
    ASSERT_TRUE(п) << с.закрытыйHex;
    EXPECT_EQ(п->закрытый, с.закрытый);
    EXPECT_EQ(п->открытый, с.открытый);
  }
}

TEST(Пары, ПараИзЛюбыхБайтов) {
  for (const std::uint8_t x : {0x00, 0x01, 0x7F, 0xFF}) {
    const auto п = pary::ПараИз(всеРавны(x));
    ASSERT_TRUE(п) << int(x);
    // 32 bytes are ten groups of three and two bytes over, so base64 needs 11 * 4 = 44 characters
    // and ends in a single '='.
    EXPECT_EQ(п->закрытый.size(), 44u);
    EXPECT_EQ(п->открытый.size(), 44u);
    EXPECT_EQ(п->закрытый.back(), '=');
    EXPECT_NE(п->закрытый, п->открытый);
  }
  // Bytes that differ only in the bits clamping clears give the same pair.
  auto а = всеРавны(0x20), б = всеРавны(0x20);
  // The first byte becomes 0x27 and the last 0xA0. Clamping takes both inputs to 0x20 and 0x60.
  б[0] |= 0x07;
  б[31] |= 0x80;
  EXPECT_EQ(pary::ПараИз(а)->закрытый, pary::ПараИз(б)->закрытый);
  EXPECT_EQ(pary::ПараИз(а)->открытый, pary::ПараИз(б)->открытый);
}

TEST(Пары, Сверить) {
  // The defaults describe a full match. Members ending in П are the binding's side and the others
  // are ours; an empty ошибка means that the binding is accepted.
  struct Случай {
    std::string_view имя;
    std::int64_t услугаП = 7;
    std::string_view устройствоП = "dev-a";
    std::int64_t поколениеП = 3;
    std::string_view ключП = "PUB=";
    std::int64_t услуга = 7;
    std::string_view устройство = "dev-a";
    std::string_view ключ = "PUB=";
    std::int64_t поколение = 3;
    bool пара = true;
    std::optional<std::string> ошибка;
  };
  const auto с = [](std::string_view имя) {
    Случай x;
    x.имя = имя;
    return x;
  };
  std::vector<Случай> случаи;
  случаи.push_back(с("всё совпадает"));
  {
    auto x = с("нет пары, хотя всё прочее не сходится");
    x.пара = false;
    x.услуга = 8;
    x.устройство = "dev-b";
    x.поколение = 1;
    x.ключ = "OTHER=";
    x.ошибка = "для этой услуги ещё нет своего ключа";
    случаи.push_back(x);
  }
  {
    auto x = с("другая услуга, названа услуга привязки");
    x.услуга = 8;
    x.ошибка = "конфигурация от другой услуги (№7)";
    случаи.push_back(x);
  }
  {
    auto x = с("услуга прежде устройства");
    x.услуга = 8;
    x.устройство = "dev-b";
    x.поколение = 1;
    x.ошибка = "конфигурация от другой услуги (№7)";
    случаи.push_back(x);
  }
  {
    // The generation differs here too, so the device has to be compared before it.
    auto x = с("другое устройство");
    x.устройство = "dev-b";
    x.поколение = 2;
    x.ошибка = "конфигурация выдана другому устройству";
    случаи.push_back(x);
  }
  {
    auto x = с("устройство сравнивается точно");
    x.устройство = "DEV-A";
    x.ошибка = "конфигурация выдана другому устройству";
    случаи.push_back(x);
  }
  {
    // An empty device on either side skips the device check, as this case and the next show.
    auto x = с("пустое устройство в привязке проходит");
    x.устройствоП = "";
    случаи.push_back(x);
  }
  {
    auto x = с("пустой признак компьютера проходит");
    x.устройство = "";
    случаи.push_back(x);
  }
  {
    // The key is wrong as well, yet the generation is reported, with the binding's number first
    // and ours second.
    auto x = с("поколение ниже, оба числа");
    x.поколениеП = 2;
    x.поколение = 5;
    x.ключП = "OTHER=";
    x.ошибка = "конфигурация прежнего поколения (2, у нас 5)";
    случаи.push_back(x);
  }
  {
    auto x = с("поколение выше тоже не годится");
    x.поколениеП = 6;
    x.поколение = 5;
    x.ошибка = "конфигурация прежнего поколения (6, у нас 5)";
    случаи.push_back(x);
  }
  {
    // Zero is an ordinary generation and does not skip the check as an empty device does.
    auto x = с("нулевое поколение против первого");
    x.поколениеП = 0;
    x.поколение = 1;
    x.ошибка = "конфигурация прежнего поколения (0, у нас 1)";
    случаи.push_back(x);
  }
  {
    auto x = с("другой ключ");
    x.ключП = "OTHER=";
    x.ошибка = "конфигурация выдана под другой ключ";
    случаи.push_back(x);
  }
  {
    auto x = с("ключ сравнивается точно");
    x.ключП = "pub=";
    x.ошибка = "конфигурация выдана под другой ключ";
    случаи.push_back(x);
  }
  {
    // Unlike the device, an empty key in the binding is still compared, and refused.
    auto x = с("пустой ключ привязки не совпадает с ключом пары");
    x.ключП = "";
    x.ошибка = "конфигурация выдана под другой ключ";
    случаи.push_back(x);
  }
  {
    // Both numbers are above 2147483647, so narrowing them to a signed 32-bit type would spoil the
    // message.
    auto x = с("большие номера");
    x.услугаП = 4000000000;
    x.услуга = 4000000001;
    x.ошибка = "конфигурация от другой услуги (№4000000000)";
    случаи.push_back(x);
  }
  for (const auto &x : случаи)
    EXPECT_EQ(pary::Сверить(x.услугаП, x.устройствоП, x.поколениеП, x.ключП, x.услуга, x.устройство,
                            x.ключ, x.поколение, x.пара),
              x.ошибка)
        << x.имя;
}
