/*
 * Checks Ed25519 signatures of releases against published vectors, then against signatures made
 * here with the same vectors' keys. The signing helper rebuilds a key pair from a vector's seed
 * and returns base64, the form the release checks take. Two kinds of signature are covered: one
 * over the raw digest bytes, and one over a text statement that also names platform, version and
 * file. The tables compare exact error texts, with an empty text for success, and so fix which
 * check answers first. The last test runs the calls that take no key and use the built-in one.
 */
#include "podpis/podpis.h"

#include <sodium.h>

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "nastroyki.h"

namespace {

// With no end pointer given, sodium_hex2bin fails unless the whole text is hex and fits into N
// bytes; the second check catches text that is too short. EXPECT is used because ASSERT cannot
// appear in a function that returns a value.
template <size_t N> std::array<unsigned char, N> изHex(std::string_view hex) {
  std::array<unsigned char, N> б{};
  size_t n = 0;
  EXPECT_EQ(sodium_hex2bin(б.data(), N, hex.data(), hex.size(), nullptr, &n, nullptr), 0);
  EXPECT_EQ(n, N);
  return б;
}

// Serves messages whose length is known only from the text. Empty hex gives an empty string, which
// TEST 1 needs, and the result may hold zero bytes.
std::string байты(std::string_view hex) {
  std::string б(hex.size() / 2, '\0');
  sodium_hex2bin(reinterpret_cast<unsigned char *>(б.data()), б.size(), hex.data(), hex.size(),
                 nullptr, nullptr, nullptr);
  return б;
}

std::string base64(std::string_view данные) {
  // The length macro counts the terminating zero, which is dropped below. A 64-byte signature
  // gives 89 here and 88 characters in the result.
  std::string b(sodium_base64_ENCODED_LEN(данные.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b.data(), b.size(), reinterpret_cast<const unsigned char *>(данные.data()),
                    данные.size(), sodium_base64_VARIANT_ORIGINAL);
  b.pop_back();
  return b;
}

// RFC 8032, section 7.1: key, message and signature of TEST 1, 2, 3 and SHA(abc).
struct Вектор {
  // Everything except имя is hex text; имя only labels failures.
  const char *имя, *семя, *ключ, *сообщение, *подпись;
};
// Other tests pick entries by index (0, 1 and 2), so a new vector belongs at the end.
constexpr Вектор векторы[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984d"
     "c6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
     "ebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431"
     "e0303dca179c138ac17ad9bef1177331a704"},
};

// The RFC's key pair of a vector, for signing digests and statements here.
std::string подписать(const Вектор &в, std::string_view данные) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> открытый{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> закрытый{};
  const auto семя = изHex<crypto_sign_SEEDBYTES>(в.семя);
  // The 32-byte seed determines both halves, so the public key made here is the vector's ключ and
  // the signature can be checked against that.
  crypto_sign_seed_keypair(открытый.data(), закрытый.data(), семя.data());
  std::array<unsigned char, crypto_sign_BYTES> п{};
  crypto_sign_detached(п.data(), nullptr, reinterpret_cast<const unsigned char *>(данные.data()),
                       данные.size(), закрытый.data());
  // The length is passed explicitly because a signature may contain zero bytes.
  return base64(std::string_view(reinterpret_cast<const char *>(п.data()), п.size()));
}

} // namespace

TEST(Подпись, ВекторыRFC8032) {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  for (const Вектор &в : векторы) {
    const auto ключ = изHex<32>(в.ключ);
    const auto подпись = изHex<64>(в.подпись);
    const std::string сообщение = байты(в.сообщение);
    EXPECT_TRUE(podpis::Сходится(ключ, сообщение, подпись)) << в.имя;
    // One bit of the message, of the signature or of the key changed: refused.
    std::string другое = сообщение + "x";
    // The message is changed by adding a byte, which works for the empty message of TEST 1 too.
    EXPECT_FALSE(podpis::Сходится(ключ, другое, подпись)) << в.имя;
    auto испорченная = подпись;
    испорченная[10] ^= 1;
    EXPECT_FALSE(podpis::Сходится(ключ, сообщение, испорченная)) << в.имя;
    auto чужой = ключ;
    чужой[0] ^= 1;
    EXPECT_FALSE(podpis::Сходится(чужой, сообщение, подпись)) << в.имя;
    // What the RFC's key signs in the release's own forms is checked the same way.
    const std::string дайджест(64, 'c');
    // The signature covers the 32 bytes that the digest stands for (here 0xCC repeated), not its
    // 64 hex characters.
    EXPECT_TRUE(podpis::ProveritKlyuchom(в.ключ, дайджест, подписать(в, байты(дайджест)))) << в.имя;
  }
}

TEST(Подпись, Утверждение) {
  // The statement is five lines joined by newlines, with none at the end. The digest is put into
  // lower case, while the version stays as written: "07.5" does not become "7.5".
  EXPECT_EQ(podpis::Утверждение("windows", "7.5", "zelk.exe", "ABCDEF0123"),
            "zelk-vypusk/1\nwindows\n7.5\nzelk.exe\nabcdef0123");
  EXPECT_EQ(podpis::Утверждение("windows", "07.5", "зелк.exe", "ab"),
            "zelk-vypusk/1\nwindows\n07.5\nзелк.exe\nab");
}

TEST(Подпись, ПроверкаВыпуска) {
  const Вектор &в = векторы[0];
  const std::string дайджест = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
  std::string ДАЙДЖЕСТ = дайджест;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char &c : ДАЙДЖЕСТ) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string верная = подписать(в, байты(дайджест));
  // 64 bytes leave one byte over after 21 groups of three, so the base64 text ends in "==".
  // Cutting two characters removes exactly that padding.
  const std::string безДополнения = верная.substr(0, верная.size() - 2);
  // 63 bytes make valid base64 of 84 characters, so this signature is refused for its decoded
  // length.
  const std::string короткая = base64(std::string(63, 'x'));
  // The mixed cases show the order: the key is read first, then a missing signature is reported,
  // then the signature is decoded, then the digest, and the signature is verified last.
  const struct {
    const char *имя;
    std::string ключ, дайджест, подпись, ошибка;
  } случаи[] = {
      {"верная", в.ключ, дайджест, верная, ""},
      {"дайджест заглавными", в.ключ, ДАЙДЖЕСТ, верная, ""},
      {"ключ не hex", std::string(64, 'z'), дайджест, верная, "открытый ключ выпусков испорчен"},
      {"ключ 31 байт", std::string(в.ключ).substr(2), дайджест, верная,
       "открытый ключ выпусков испорчен"},
      {"ключ проверяется первым", "", дайджест, "", "открытый ключ выпусков испорчен"},
      {"без подписи", в.ключ, дайджест, "", "выпуск без подписи — ставить не будем"},
      {"без дополнения", в.ключ, дайджест, безДополнения, "подпись выпуска не разобрать"},
      {"63 байта", в.ключ, дайджест, короткая, "подпись выпуска не разобрать"},
      {"не base64", в.ключ, дайджест, std::string(88, '!'), "подпись выпуска не разобрать"},
      {"подпись разбирается раньше дайджеста", в.ключ, "xyz", "%%", "подпись выпуска не разобрать"},
      {"дайджест 31 байт", в.ключ, дайджест.substr(2), верная, "отпечаток файла не разобрать"},
      {"дайджест не hex", в.ключ, std::string(64, 'g'), верная, "отпечаток файла не разобрать"},
      {"другой файл", в.ключ, std::string(64, '0'), верная,
       "подпись выпуска не сходится — файл не наш"},
      {"чужой ключ", векторы[1].ключ, дайджест, верная,
       "подпись выпуска не сходится — файл не наш"},
  };
  for (const auto &с : случаи) {
    const auto итог = podpis::ProveritKlyuchom(с.ключ, с.дайджест, с.подпись);
    // error() is read only on failure; success is turned into the empty text that the table uses.
    EXPECT_EQ(итог ? std::string() : итог.error().Текст(), с.ошибка) << с.имя;
  }
}

TEST(Подпись, ПроверкаВерсии) {
  const Вектор &в = векторы[2];
  const std::string дайджест = "aa1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
  std::string ДАЙДЖЕСТ = дайджест;
  for (char &c : ДАЙДЖЕСТ) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The statement is spelled out instead of being built with podpis::Утверждение, so a change of
  // format there makes the valid case fail.
  const std::string верная = подписать(в, "zelk-vypusk/1\nwindows\n7.5\nzelk.exe\n" + дайджест);
  // Made with the right key but over the bare digest. The version check must refuse it, otherwise
  // a signature that names no version could stand in for one that does.
  const std::string надДайджестом = подписать(в, байты(дайджест));
  const struct {
    const char *имя, *платформа, *версия, *файл;
    std::string дайджест, подпись, ошибка;
  } случаи[] = {
      {"верная", "windows", "7.5", "zelk.exe", дайджест, верная, ""},
      {"дайджест заглавными — утверждение строчными", "windows", "7.5", "zelk.exe", ДАЙДЖЕСТ,
       верная, ""},
      {"другой файл", "windows", "7.5", "zelk-tray.exe", дайджест, верная,
       "подпись версии не сходится — это не тот выпуск"},
      {"версия, записанная иначе", "windows", "7.5.0", "zelk.exe", дайджест, верная,
       "подпись версии не сходится — это не тот выпуск"},
      {"другая платформа", "linux", "7.5", "zelk.exe", дайджест, верная,
       "подпись версии не сходится — это не тот выпуск"},
      {"подпись выпуска вместо подписи версии", "windows", "7.5", "zelk.exe", дайджест,
       надДайджестом, "подпись версии не сходится — это не тот выпуск"},
      {"без подписи", "windows", "7.5", "zelk.exe", дайджест, "",
       "выпуск без подписи версии — ставить не будем"},
      {"не разобрать", "windows", "7.5", "zelk.exe", дайджест, "AAAA",
       "подпись версии не разобрать"},
      {"дайджест не разобрать", "windows", "7.5", "zelk.exe", "abc", верная,
       "отпечаток файла не разобрать"},
  };
  // Fields are compared as text, so "7.5.0" does not match a signature made for "7.5". "AAAA" is
  // valid base64 but decodes to just three bytes, hence the decoding error.
  for (const auto &с : случаи) {
    const auto итог = podpis::ProveritVypuskKlyuchom(в.ключ, с.платформа, с.версия, с.файл,
                                                     с.дайджест, с.подпись);
    EXPECT_EQ(итог ? std::string() : итог.error().Текст(), с.ошибка) << с.имя;
  }
  // One byte of hex is too short for a key and is refused even though every other argument is
  // valid.
  EXPECT_EQ(podpis::ProveritVypuskKlyuchom("00", "windows", "7.5", "zelk.exe", дайджест, верная)
                .error()
                .Текст(),
            "открытый ключ выпусков испорчен");
}

TEST(Подпись, ВстроенныйКлюч) {
  // The built-in key is a key: a signature by any other is refused as not ours.
  const std::string дайджест(64, 'c');
  const auto итог = podpis::Proverit(дайджест, подписать(векторы[0], байты(дайджест)));
  ASSERT_FALSE(итог);
  // An unreadable built-in key would give the "испорчен" text instead, so this exact message shows
  // that the key was decoded and the signature really compared.
  EXPECT_EQ(итог.error().Текст(), "подпись выпуска не сходится — файл не наш");
  EXPECT_EQ(podpis::ProveritVypusk("windows", "7.5", "zelk.exe", дайджест, "").error().Текст(),
            "выпуск без подписи версии — ставить не будем");
  // 64 hex digits make the 32 bytes of an Ed25519 public key.
  EXPECT_EQ(std::string_view(nastroyki::КлючВыпусков).size(), 64u);
}
