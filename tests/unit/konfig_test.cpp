#include "konfig/konfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr std::string_view ключ = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";

// The issued text as the server sends it: placeholder, full tunnel, IPv6 default.
constexpr std::string_view выданная = "[Interface]\n"
                                      "PrivateKey = %CLIENT_PRIVATE_KEY%\n"
                                      "Address = 10.66.0.12/32, fd00:66::12/128\n"
                                      "DNS = 10.66.0.1\n"
                                      "\n"
                                      "[Peer]\n"
                                      "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                                      "Endpoint = 203.0.113.5:51820\n"
                                      "AllowedIPs = 0.0.0.0/0, ::/0\n"
                                      "PersistentKeepalive = 25\n";

const std::string разделённые =
    "0.0.0.0/5, 8.0.0.0/7, 11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, 64.0.0.0/2, "
    "128.0.0.0/3, 160.0.0.0/5, 168.0.0.0/6, 172.0.0.0/12, 172.32.0.0/11, 172.64.0.0/10, "
    "172.128.0.0/9, 173.0.0.0/8, 174.0.0.0/7, 176.0.0.0/4, 192.0.0.0/9, 192.128.0.0/11, "
    "192.160.0.0/13, 192.169.0.0/16, 192.170.0.0/15, 192.172.0.0/14, 192.176.0.0/12, "
    "192.192.0.0/10, 193.0.0.0/8, 194.0.0.0/7, 196.0.0.0/6, 200.0.0.0/5, 208.0.0.0/4";

} // namespace

TEST(Конфиг, СобранныйТекстЦеликом) {
  EXPECT_EQ(konfig::Sobrat(выданная, ключ, false),
            "[Interface]\n"
            "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
            "Address = 10.66.0.12/32, fd00:66::12/128\n"
            "DNS = 10.66.0.1\n"
            "\n"
            "[Peer]\n"
            "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
            "Endpoint = 203.0.113.5:51820\n"
            "AllowedIPs = 0.0.0.0/5, 8.0.0.0/7, 11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, "
            "64.0.0.0/2, 128.0.0.0/3, 160.0.0.0/5, 168.0.0.0/6, 172.0.0.0/12, 172.32.0.0/11, "
            "172.64.0.0/10, 172.128.0.0/9, 173.0.0.0/8, 174.0.0.0/7, 176.0.0.0/4, 192.0.0.0/9, "
            "192.128.0.0/11, 192.160.0.0/13, 192.169.0.0/16, 192.170.0.0/15, 192.172.0.0/14, "
            "192.176.0.0/12, 192.192.0.0/10, 193.0.0.0/8, 194.0.0.0/7, 196.0.0.0/6, 200.0.0.0/5, "
            "208.0.0.0/4, ::/0\n"
            "PersistentKeepalive = 25\n");
}

TEST(Конфиг, Собрать) {
  const struct {
    std::string_view имя, текст, ключ;
    bool строгий;
    std::string ожидание;
  } случаи[] = {
      {"строгий, без ключа: как есть", выданная, "", true, std::string(выданная)},
      {"без ключа заполнитель остаётся", "PrivateKey = %CLIENT_PRIVATE_KEY%\n", "", true,
       "PrivateKey = %CLIENT_PRIVATE_KEY%\n"},
      {"строгий: полный маршрут остаётся", "AllowedIPs = 0.0.0.0/0, ::/0", ключ, true,
       "AllowedIPs = 0.0.0.0/0, ::/0"},
      {"заполнитель дважды", "a=%CLIENT_PRIVATE_KEY%\nb=%CLIENT_PRIVATE_KEY%", "K", true,
       "a=K\nb=K"},
      {"заполнитель вплотную дважды", "%CLIENT_PRIVATE_KEY%%CLIENT_PRIVATE_KEY%", "K", true, "KK"},
      {"заполнитель только в верхнем регистре", "%client_private_key%", "K", true,
       "%client_private_key%"},
      {"ключ вставляется, не просматриваясь снова", "%CLIENT_PRIVATE_KEY%", "%CLIENT_PRIVATE_KEY%x",
       true, "%CLIENT_PRIVATE_KEY%x"},
      {"маршрут один", "AllowedIPs = 0.0.0.0/0", "", false, "AllowedIPs = " + разделённые},
      {"маршрут и IPv6 следом", "AllowedIPs = 0.0.0.0/0, ::/0", "", false,
       "AllowedIPs = " + разделённые + ", ::/0"},
      {"IPv6 перед маршрутом остаётся на месте", "AllowedIPs = ::/0, 0.0.0.0/0", "", false,
       "AllowedIPs = ::/0, " + разделённые},
      {"маршрут в двух строках", "AllowedIPs = 0.0.0.0/0\nAllowedIPs = 0.0.0.0/0", "", false,
       "AllowedIPs = " + разделённые + "\nAllowedIPs = " + разделённые},
      {"без полного маршрута ничего не меняется", "AllowedIPs = 10.66.0.0/16, 0.0.0.0/1, ::/0", "",
       false, "AllowedIPs = 10.66.0.0/16, 0.0.0.0/1, ::/0"},
      {"ключ и маршрут вместе", "PrivateKey=%CLIENT_PRIVATE_KEY%\r\nAllowedIPs=0.0.0.0/0\r\n", "K",
       false, "PrivateKey=K\r\nAllowedIPs=" + разделённые + "\r\n"},
      {"пустой текст", "", ключ, false, ""},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(konfig::Sobrat(с.текст, с.ключ, с.строгий), с.ожидание) << с.имя;
}

namespace {

std::uint32_t адрес(std::string_view s) {
  std::uint32_t a = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t точка = i < 3 ? s.find('.') : s.size();
    a = a << 8 | static_cast<std::uint32_t>(std::stoul(std::string(s.substr(0, точка))));
    s.remove_prefix(i < 3 ? точка + 1 : s.size());
  }
  return a;
}

} // namespace

// The list checked against what it must be, worked out from the address space itself.
TEST(Конфиг, СписокМаршрутовПокрываетРовноЧтоНужно) {
  EXPECT_EQ(konfig::МимоДомашних, разделённые);
  EXPECT_EQ(konfig::МимоДомашних.size(), 407u);
  struct Сеть {
    std::uint64_t от, до;
    int длина;
  };
  std::vector<Сеть> сети;
  std::string_view s = konfig::МимоДомашних;
  while (!s.empty()) {
    const size_t конец = s.find(", ");
    const std::string_view п = s.substr(0, конец);
    s.remove_prefix(конец == std::string_view::npos ? s.size() : конец + 2);
    const size_t косая = п.find('/');
    const int длина = std::stoi(std::string(п.substr(косая + 1)));
    const std::uint64_t от = адрес(п.substr(0, косая));
    const std::uint64_t размер = std::uint64_t{1} << (32 - длина);
    ASSERT_EQ(от % размер, 0u) << п;
    сети.push_back({от, от + размер - 1, длина});
  }
  ASSERT_EQ(сети.size(), 30u);
  // Outside: the three private networks between the prefixes, 224.0.0.0 up after them.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> дыры = {
      {адрес("10.0.0.0"), адрес("10.255.255.255")},
      {адрес("172.16.0.0"), адрес("172.31.255.255")},
      {адрес("192.168.0.0"), адрес("192.168.255.255")}};
  EXPECT_EQ(сети.front().от, 0u);
  EXPECT_EQ(сети.back().до, адрес("223.255.255.255"));
  size_t дыра = 0;
  for (size_t i = 1; i < сети.size(); ++i) {
    if (сети[i].от == сети[i - 1].до + 1) {
      // Two halves of one larger prefix would not be the fewest.
      const std::uint64_t размер = сети[i].до - сети[i].от + 1;
      EXPECT_FALSE(сети[i].длина == сети[i - 1].длина && сети[i - 1].от % (2 * размер) == 0) << i;
      continue;
    }
    ASSERT_LT(дыра, дыры.size()) << i;
    EXPECT_EQ(сети[i - 1].до + 1, дыры[дыра].first) << i;
    EXPECT_EQ(сети[i].от, дыры[дыра].second + 1) << i;
    ++дыра;
  }
  EXPECT_EQ(дыра, дыры.size());
}

TEST(Конфиг, Проверить) {
  const std::string основа = std::string(выданная);
  const struct {
    std::string_view имя;
    std::string текст;
    std::optional<std::string> ошибка;
  } случаи[] = {
      {"выданная", основа, std::nullopt},
      {"собранная", konfig::Sobrat(выданная, ключ, false), std::nullopt},
      {"с переводами строк CR LF",
       "[Interface]\r\nPrivateKey = k\r\n[Peer]\r\nEndpoint = e:1\r\n\r\n", std::nullopt},
      {"нет [Peer]", "[Interface]\nPrivateKey = k\nEndpoint = e:1\n",
       "настройка не похожа на WireGuard"},
      {"нет [Interface]", "[Peer]\nPrivateKey = k\nEndpoint = e:1\n",
       "настройка не похожа на WireGuard"},
      {"заголовки в другом регистре", "[interface]\n[peer]\nPrivateKey = k\nEndpoint = e:1\n",
       "настройка не похожа на WireGuard"},
      {"пустой текст", "", "настройка не похожа на WireGuard"},
      {"первое правило прежде второго", "hello", "настройка не похожа на WireGuard"},
      {"нет PrivateKey", "[Interface]\n[Peer]\nEndpoint = e:1\n",
       "в настройке нет ключа или адреса входа"},
      {"нет Endpoint", "[Interface]\nPrivateKey = k\n[Peer]\n",
       "в настройке нет ключа или адреса входа"},
      {"privatekey в нижнем регистре не считается",
       "[Interface]\nprivatekey = k\n[Peer]\nEndpoint = e:1\n",
       "в настройке нет ключа или адреса входа"},
      {"слова найдены и внутри другого текста",
       "[Interface]\n# PrivateKey Endpoint\nAddress = 10.0.0.2/32\n[Peer]\n", std::nullopt},
      {"правило слов прежде построчного", "[Interface]\n[Peer]\nPostUp = calc\n",
       "в настройке нет ключа или адреса входа"},
      {"PostUp", основа + "PostUp = powershell -c evil\n",
       "в настройке посторонняя строка: PostUp"},
      {"PreDown без пробелов", основа + "PreDown=cmd\n", "в настройке посторонняя строка: PreDown"},
      {"ключ назван как записан", основа + "  postUP   =  x  \n",
       "в настройке посторонняя строка: postUP"},
      {"первая ошибка по порядку строк", основа + "Foo\nBar = 1\n",
       "непонятная строка в настройке: Foo"},
      {"посторонний ключ выше непонятной строки", основа + "Bar = 1\nFoo\n",
       "в настройке посторонняя строка: Bar"},
      {"строка из одного Endpoint", основа + "Endpoint\n",
       "непонятная строка в настройке: Endpoint"},
      {"из непонятной строки только первое слово", основа + " \t just words \r\n",
       "непонятная строка в настройке: just"},
      {"пустой ключ", основа + "= x\n", "в настройке посторонняя строка: "},
      {"ключ с символом в другой азбуке", основа + "Аddress = x\n",
       "в настройке посторонняя строка: Аddress"},
      {"возврат каретки внутри строки не разделяет строки", основа + "MTU = 1\rPostUp = x\n",
       std::nullopt},
      {"без пробелов у =",
       "[Interface]\nPrivateKey=k\nAddress=10.0.0.2/32\n[Peer]\nEndpoint=e:1\nAllowedIPs=0.0.0.0/"
       "0\n",
       std::nullopt},
      {"все одиннадцать ключей в любом регистре",
       "# PrivateKey\n[Interface]\nPRIVATEKEY = a\nAddress = b\ndns = c\nMtu = 1420\nListenPort = "
       "1\nTable = "
       "off\n"
       "[Peer]\npublickey = d\nPresharedKey = e\nEndpoint = f:1\nAllowedIPs = g\n"
       "PersistentKeepalive = 25\n",
       std::nullopt},
      {"ключ в любом разделе", "[Interface]\nPrivateKey = k\nEndpoint = e:1\n[Peer]\nMTU = 1\n",
       std::nullopt},
      {"комментарий в конце значения", основа + "MTU = 1420 # PostUp = calc\n", std::nullopt},
      {"строка-комментарий", основа + "   # PostUp = calc\n", std::nullopt},
      {"чужой заголовок раздела", основа + "[Something]\n", std::nullopt},
      {"строка с [ пропускается целиком", основа + "[x] PostUp = calc\n", std::nullopt},
      {"= в значении", основа + "PresharedKey = abc==\n", std::nullopt},
      {"ключ до первого =", основа + "PostUp = a = b\n", "в настройке посторонняя строка: PostUp"},
      {"без перевода строки в конце", основа + "MTU = 1", std::nullopt},
      {"без перевода строки в конце, непонятная", основа + "MTU",
       "непонятная строка в настройке: MTU"},
  };
  for (const auto &с : случаи) EXPECT_EQ(konfig::Proverit(с.текст), с.ошибка) << с.имя;
}

// A refusal never repeats key material: it reaches the helper's journal, which
// local users can read, and the service.
TEST(Proverit, ОтказНеПовторяетКлюч) {
  const std::string ключ = "mSPMg+W0i1V4hV7Hm0K0cO2GnCKjHsCsu4VvfR5eS0Y=";
  const std::string основа = "[Interface]\nPrivateKey = k\n[Peer]\nEndpoint = e:1\n";
  const struct {
    const char *имя;
    std::string строка;
    std::string ошибка;
  } случаи[] = {
      {"ключ один в строке", ключ, "в настройке посторонняя строка: (скрыто)"},
      {"ключ без =", ключ.substr(0, 43), "непонятная строка в настройке: (скрыто)"},
      {"имя и ключ без =", "PrivateKey " + ключ.substr(0, 43),
       "непонятная строка в настройке: PrivateKey"},
      {"имя и ключ через :", "PrivateKey: " + ключ, "в настройке посторонняя строка: (скрыто)"},
      {"ключ вместо имени", ключ + " = x", "в настройке посторонняя строка: (скрыто)"},
      {"часть ключа с цифрами", "mSPMg1V4hV7 = x", "в настройке посторонняя строка: (скрыто)"},
      {"длинное слово из букв", std::string(25, 'a'), "непонятная строка в настройке: (скрыто)"},
      {"имя в 24 буквы", std::string(24, 'a') + " = x",
       "в настройке посторонняя строка: " + std::string(24, 'a')},
  };
  for (const auto &с : случаи) {
    const auto ошибка = konfig::Proverit(основа + с.строка + "\n");
    ASSERT_TRUE(ошибка) << с.имя;
    EXPECT_EQ(*ошибка, с.ошибка) << с.имя;
    EXPECT_EQ(ошибка->find(ключ.substr(0, 8)), std::string::npos) << с.имя;
  }
}
