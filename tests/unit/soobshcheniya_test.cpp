/*
 * Pins the installer's messages character for character, line breaks included, and requires an
 * empty string for a key that has no message.
 */
#include "soobshcheniya/soobshcheniya.h"

#include <string>

#include <gtest/gtest.h>

#include "nastroyki.h"

TEST(Сообщения, ТекстыУстановки) {
  // Both fields are std::string so that a key can hold a zero byte: the last row's key has six
  // characters and must not match the five of "start".
  const struct {
    std::string ключ, текст;
  } случаи[] = {
      {"start", "Устанавливаю ZELK...\n"},
      {"helper", "\nСтавлю помощника (обновления, присмотр, журнал) — Windows один раз спросит "
                 "права, нажмите «Да».\n"},
      {"done", std::string("\nГотово. Значок ZELK появится у часов, ярлык — на рабочем столе.\n"
                           "Дальше: возьмите код в боте @veradoravuvi и введите его в "
                           "программе.\n\nЕсли WireGuard для Windows ещё не установлен, "
                           "поставьте его:\n  ") +
                   nastroyki::СтраницаWireGuard + "\n"},
      {"error", "\nНе удалось скопировать файлы. Проверьте, что zelk.exe и zelk-tray.exe\nлежат "
                "рядом с ustanovka.bat, и запустите ещё раз.\n"},
      {"path", "\nКоманда zelk работает в каждом новом окне командной строки: папка программы "
               "добавлена в PATH.\n"},
      // Keys are compared exactly.
      {"", ""},
      {"Start", ""},
      {"start ", ""},
      {"готово", ""},
      {std::string("start\0", 6), ""},
  };
  // Any change of wording has to be made in this table too; only the WireGuard page address
  // follows the settings by itself.
  for (const auto &с : случаи) EXPECT_EQ(soobshcheniya::Текст(с.ключ), с.текст) << с.ключ;
}
