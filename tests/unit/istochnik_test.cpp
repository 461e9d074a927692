#include "istochnik/istochnik.h"

#include <string>

#include <gtest/gtest.h>

TEST(Источник, Проверить) {
  const char *const хосты[] = {"zelk.test", "dl.zelk.test", "cdn.zelk.test", "www.zelk.test"};
  const struct {
    const char *адрес, *ошибка;
  } случаи[] = {
      {"https://zelk.test/vypusk/7.5/zelk.exe", ""},
      {"https://cdn.zelk.test/a?b=c#d", ""},
      {"HTTPS://dl.zelk.test/x", ""},
      {"https://zelk.test:8443/x", ""},
      {"https://user:pass@www.zelk.test/x", ""},
      {"http://zelk.test/x", "обновление отдаётся не по https"},
      {"ftp://zelk.test/x", "обновление отдаётся не по https"},
      {"//zelk.test/x", "обновление отдаётся не по https"},
      {"zelk.test/x", "обновление отдаётся не по https"},
      {"", "обновление отдаётся не по https"},
      {"https://ZELK.test/x", "обновление предлагают скачать с чужого адреса: ZELK.test"},
      {"https://evil.test/x", "обновление предлагают скачать с чужого адреса: evil.test"},
      {"https://zelk.test.evil.test/x",
       "обновление предлагают скачать с чужого адреса: zelk.test.evil.test"},
      {"https://evilzelk.test/x", "обновление предлагают скачать с чужого адреса: evilzelk.test"},
      {"https://zelk.test@evil.test/x", "обновление предлагают скачать с чужого адреса: evil.test"},
      {"https://127.0.0.2/x", "обновление предлагают скачать с чужого адреса: 127.0.0.2"},
      {"https://[::1]:443/x", "обновление предлагают скачать с чужого адреса: ::1"},
      {"https:zelk.test/x", "обновление предлагают скачать с чужого адреса: "},
      {"https://zelk.test:abc/x", "адрес обновления не разобрать"},
      {"https://zel k.test/x", "адрес обновления не разобрать"},
      {"https://zelk.test/%zz", "адрес обновления не разобрать"},
      {"https://zelk.test/x\n", "адрес обновления не разобрать"},
      {"https://[::1/x", "адрес обновления не разобрать"},
      {"1https://zelk.test/x", "адрес обновления не разобрать"},
  };
  for (const auto &с : случаи) {
    const auto итог = istochnik::ПроверитьСреди(с.адрес, хосты);
    EXPECT_EQ(итог ? std::string() : итог.error().Текст(), с.ошибка) << с.адрес;
  }
}

TEST(Источник, ВстроенныеХосты) {
  // The dev build's hosts are the stand-in's named hosts.
  EXPECT_TRUE(istochnik::Проверить("https://zelk.test/vypusk/x"));
  EXPECT_FALSE(istochnik::Проверить("https://127.0.0.2/vypusk/x"));
}
