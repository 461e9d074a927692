/*
 * Checks the decision whether a downloaded package or a copied program may be used. Goden first
 * compares digests, and a match settles it; otherwise the signature must have status Valid and
 * name the expected signer, and then the package version must not be below the minimum. It returns
 * nullopt for acceptance and a full error text for refusal. ПодписьОт answers the signature
 * question alone, as a bool. The tables share the constants below, so changing one of them alters
 * the expected error texts as well.
 */
#include "ustanovshchik/ustanovshchik.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

// Stands on both sides of the comparison in the matching cases. The longer digest in the first
// table is this one with two more digits, so a comparison of prefixes would wrongly accept it.
constexpr std::string_view ожидаемый =
    "5b37b5bc8d9b95e0a6e6c2dd9e3e9a0d2b2c4c1f0e8a7f6b5c4d3e2f1a0b9c8d";
// Never equals the expected digest, so cases using it are decided by signature and version. Its
// first 12 characters, 0123456789ab, are what the error texts quote.
constexpr std::string_view чужой =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::string_view подписант = "WireGuard LLC";
// A full subject with several fields, of which CN alone decides. The error texts quote it whole,
// so its spelling is repeated in the expected strings.
constexpr std::string_view субъект =
    "CN=WireGuard LLC, O=WireGuard LLC, L=Boulder, S=Colorado, C=US";

} // namespace

// The subject has to be parsed, not searched. It must hold exactly one CN, equal to the signer
// with case kept. A comma inside quotes does not split it, so CN="Fake, CN=..." is one name and is
// refused, while CN="WireGuard LLC" loses its quotes and matches. A plus sign joins fields of one
// section: O=... + CN=... still has a single CN and passes. An unclosed quote, or text after a
// closing one, makes the subject unusable.
TEST(Установщик, Goden) {
  // The same digest with its letters in upper case, tried on either side: hex digests are compared
  // without regard to case.
  const std::string ВЕРХНИЙ = [] {
    std::string s(ожидаемый);
    for (char &c : s)
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }();
  // The signer is part of each case so that an empty one can be tried: it must match nothing, not
  // even an empty CN. Two empty digests must not count as equal either, or a digest that could not
  // be computed would pass.
  const struct {
    std::string_view имя, отпечаток, ожидание, статус, субъект, подписант;
    // Compared as a whole, so the wording is fixed by these cases. The digest is cut to 12
    // characters, not bytes: "абвгдеёжзийклмн" is quoted as "абвгдеёжзийк…". The ellipsis follows
    // even a short or empty digest.
    std::optional<std::string> ошибка;
  } случаи[] = {
      {"отпечаток совпал, подписи нет", ожидаемый, ожидаемый, "", "", подписант, std::nullopt},
      {"отпечаток в верхнем регистре, PowerShell недоступен", ВЕРХНИЙ, ожидаемый, "", "", подписант,
       std::nullopt},
      {"ожидаемый в верхнем регистре", ожидаемый, ВЕРХНИЙ, "NotSigned", "", подписант,
       std::nullopt},
      {"отпечаток совпал, подпись чужая", ожидаемый, ожидаемый, "HashMismatch", "CN=Evil",
       подписант, std::nullopt},
      {"подпись WireGuard", чужой, ожидаемый, "Valid", субъект, подписант, std::nullopt},
      {"подпись WireGuard, имя единственное", чужой, ожидаемый, "Valid", "CN=WireGuard LLC",
       подписант, std::nullopt},
      {"имя в кавычках", чужой, ожидаемый, "Valid", "CN=\"WireGuard LLC\", O=\"A, B\"", подписант,
       std::nullopt},
      {"подпись с многозначным разделом", чужой, ожидаемый, "Valid",
       "O=WireGuard LLC + CN=WireGuard LLC, C=US", подписант, std::nullopt},
      {"подпись с другим субъектом", чужой, ожидаемый, "Valid", "CN=Evil Corp, O=Evil Corp",
       подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=Evil Corp, O=Evil Corp\""},
      {"неподписанный", чужой, ожидаемый, "NotSigned", "", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"NotSigned\" от \"\""},
      {"подпись не Valid", чужой, ожидаемый, "HashMismatch", субъект, подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"HashMismatch\" от \"CN=WireGuard LLC, "
       "O=WireGuard LLC, L=Boulder, S=Colorado, C=US\""},
      {"статус точно Valid", чужой, ожидаемый, "valid", субъект, подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"valid\" от \"CN=WireGuard LLC, O=WireGuard "
       "LLC, L=Boulder, S=Colorado, C=US\""},
      {"пустой подписант не подходит ни к чему", чужой, ожидаемый, "Valid", "CN=", "",
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=\""},
      {"пустой отпечаток не равен пустому ожидаемому", "", "", "", "", подписант,
       "отпечаток … не совпал, подпись \"\" от \"\""},
      {"короткий отпечаток целиком", "abc", ожидаемый, "", "", подписант,
       "отпечаток abc… не совпал, подпись \"\" от \"\""},
      {"отпечаток длиннее не совпадает",
       std::string_view("5b37b5bc8d9b95e0a6e6c2dd9e3e9a0d2b2c4c1f0e8a"
                        "7f6b5c4d3e2f1a0b9c8d00"),
       ожидаемый, "", "", подписант, "отпечаток 5b37b5bc8d9b… не совпал, подпись \"\" от \"\""},
      // The signer must be the certificate's holder, not a word somewhere in its subject.
      {"подписант лишь часть имени", чужой, ожидаемый, "Valid", "CN=Not WireGuard LLC, O=Fake",
       подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=Not WireGuard LLC, O=Fake\""},
      {"подписант в другом поле", чужой, ожидаемый, "Valid", "CN=Fake, O=WireGuard LLC", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=Fake, O=WireGuard LLC\""},
      {"подписант внутри значения в кавычках", чужой, ожидаемый, "Valid",
       "CN=\"Fake, CN=WireGuard LLC\"", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=\\\"Fake, CN=WireGuard "
       "LLC\\\"\""},
      {"два общих имени", чужой, ожидаемый, "Valid", "CN=WireGuard LLC, CN=Fake", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=WireGuard LLC, CN=Fake\""},
      {"имя в другом регистре", чужой, ожидаемый, "Valid", "CN=wireguard llc", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=wireguard llc\""},
      {"субъект без вида имени", чужой, ожидаемый, "Valid", "WireGuard LLC", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"WireGuard LLC\""},
      {"незакрытая кавычка", чужой, ожидаемый, "Valid", "CN=\"WireGuard LLC", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=\\\"WireGuard LLC\""},
      {"текст после кавычки", чужой, ожидаемый, "Valid", "CN=\"WireGuard LLC\"x", подписант,
       "отпечаток 0123456789ab… не совпал, подпись \"Valid\" от \"CN=\\\"WireGuard LLC\\\"x\""},
      {"кириллица считается символами", "абвгдеёжзийклмн", ожидаемый, "", "", подписант,
       "отпечаток абвгдеёжзийк… не совпал, подпись \"\" от \"\""},
  };
  // A newer signed package than the pinned one: only the digest and the signature decide.
  for (const auto &с : случаи)
    EXPECT_EQ(ustanovshchik::Goden(с.отпечаток, с.ожидание, с.статус, с.субъект, с.подписант, "1.2",
                                   "1.1"),
              с.ошибка)
        << с.имя;
}

// A package signed by WireGuard but not the pinned one: its version must not be
// older than the pinned one's.
TEST(Установщик, ВерсияПодписанного) {
  // Versions are compared number by number: 1.10 is newer than 1.9 though it sorts lower as text,
  // and 1.1.0 equals 1.1. An empty version and an unparsable one are both refused, with different
  // messages, and blanks are not trimmed. The order of checks shows in the last case: version 9.9
  // without a signature gets the signature error, because the version is looked at only after the
  // signature holds.
  const struct {
    std::string_view имя, отпечаток, статус, версия, наименьшая;
    std::optional<std::string> ошибка;
  } случаи[] = {
      {"та же версия", чужой, "Valid", "1.1", "1.1", std::nullopt},
      {"та же с нулём в конце", чужой, "Valid", "1.1.0", "1.1", std::nullopt},
      {"новее", чужой, "Valid", "1.2.3", "1.1", std::nullopt},
      {"числа, а не буквы", чужой, "Valid", "1.10", "1.9", std::nullopt},
      {"старше", чужой, "Valid", "1.0.9", "1.1",
       "подпись верна, но версия пакета 1.0.9 старше 1.1"},
      {"старше по числу", чужой, "Valid", "1.9", "1.10",
       "подпись верна, но версия пакета 1.9 старше 1.10"},
      {"версия не прочитана", чужой, "Valid", "", "1.1",
       "подпись верна, но версию пакета прочитать не удалось"},
      {"версия непонятна", чужой, "Valid", "1.2-beta", "1.1",
       "подпись верна, но версия пакета \"1.2-beta\" непонятна"},
      {"версия с пробелами непонятна", чужой, "Valid", " 1.2", "1.1",
       "подпись верна, но версия пакета \" 1.2\" непонятна"},
      // The pinned package is the one checked by hand: its version is not asked.
      {"отпечаток совпал, версия старше", ожидаемый, "", "0.5.3", "1.1", std::nullopt},
      {"отпечаток совпал, версии нет", ожидаемый, "", "", "1.1", std::nullopt},
      {"новая версия без подписи", чужой, "NotSigned", "9.9", "1.1",
       "отпечаток 0123456789ab… не совпал, подпись \"NotSigned\" от \"" + std::string(субъект) +
           "\""},
  };
  // Subject and signer are fixed to a matching pair here, so status, digest and version are what
  // make the cases differ.
  for (const auto &с : случаи)
    EXPECT_EQ(ustanovshchik::Goden(с.отпечаток, ожидаемый, с.статус, субъект, подписант, с.версия,
                                   с.наименьшая),
              с.ошибка)
        << с.имя;
}

// The check of the program copied for the service: the signature alone, no
// digest to fall back on.
TEST(Установщик, ПодписьОт) {
  // The rules for the name are those of the signature branch of Goden: exact status, one CN, equal
  // as a whole and in case. "ZELK Test Ltd" fails because a prefix is not enough, and "CN=Evil +
  // CN=ZELK Test" because a second CN leaves the holder ambiguous. An empty signer is refused even
  // with an empty subject, where a plain comparison would call them equal.
  const struct {
    std::string_view статус, субъект, подписант;
    bool от;
  } случаи[] = {
      {"Valid", "CN=ZELK Test, O=ZELK, C=RU", "ZELK Test", true},
      {"Valid", "CN=ZELK Test", "ZELK Test", true},
      {"valid", "CN=ZELK Test", "ZELK Test", false},
      {"HashMismatch", "CN=ZELK Test", "ZELK Test", false},
      {"NotSigned", "", "ZELK Test", false},
      {"Valid", "CN=ZELK Test Ltd", "ZELK Test", false},
      {"Valid", "O=ZELK Test", "ZELK Test", false},
      {"Valid", "CN=Evil + CN=ZELK Test", "ZELK Test", false},
      {"Valid", "CN=zelk test", "ZELK Test", false},
      {"Valid", "", "", false},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(ustanovshchik::ПодписьОт(с.статус, с.субъект, с.подписант), с.от)
        << с.статус << " " << с.субъект;
}
