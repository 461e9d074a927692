#include "konsol.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vremenno.h"
#include "win/nit.h"
#include "win/sistema.h"
#include "vyvod.h"
#include "zhurnal.h"

namespace {

// fatal and the journal get their hooks as at the program's start.
class СредаХуков : public ::testing::Environment {
public:
  void SetUp() override { поставитьХуки(); }
};
[[maybe_unused]] ::testing::Environment *const средаХуков =
    ::testing::AddGlobalTestEnvironment(new СредаХуков);

TEST(Аргументы, ЧислоИСтрока) {
  const struct {
    Аргументы а;
    std::int64_t число;
    std::string строка;
  } случаи[] = {
      {{}, 0, ""},         {{"2"}, 2, "2"},    {{"12", "лишний"}, 12, "12"},
      {{"+7"}, 7, "+7"},   {{"-3"}, -3, "-3"}, {{"два"}, 0, "два"},
      {{"2x"}, 0, "2x"},   {{" 2"}, 0, " 2"},  {{"+"}, 0, "+"},
      {{"+-2"}, 0, "+-2"}, {{""}, 0, ""},
  };
  for (const auto &с : случаи) {
    EXPECT_EQ(аргЧисло(с.а), с.число) << с.строка;
    EXPECT_EQ(аргСтрока(с.а), с.строка);
  }
}

TEST(Команды, ИменаИПсевдонимыТочные) {
  заполнитьТаблицуКоманд();
  EXPECT_NE(найтиКоманду("версия"), nullptr);
  EXPECT_EQ(найтиКоманду("версия"), найтиКоманду("version"));
  for (const auto &[имя, псевдоним] :
       {std::pair{"скорость", "speed"}, {"подобрать-вход", "pick"}}) {
    ASSERT_NE(найтиКоманду(имя), nullptr) << имя;
    EXPECT_EQ(найтиКоманду(имя), найтиКоманду(псевдоним)) << имя;
  }
  for (const char *имя : {"ВЕРСИЯ", "Version", "", "install-msg", "версия "})
    EXPECT_EQ(найтиКоманду(имя), nullptr) << имя;
}

// A failure inside background work of the tray stays silent: one toast about
// the lost link, the task ends through its guard, the process goes on.
TEST(Фатальная, ВФонеЗначкаОбрываетТолькоЗадачу) {
  ВременныйКаталог записи;
  Переменная п("ZELK_ZAPISI", записи.путь());
  protsess::режимЗначка = true;
  protsess::безПодсказок = 1;
  protsess::связьПотеряна = false;
  забратьОблако();
  bool дошло = false;
  безопасно("присмотр", [&] {
    fatal("Access is denied.");
    дошло = true;
  });
  безопасно("присмотр", [] { fatal("ещё раз"); });
  protsess::режимЗначка = false;
  protsess::безПодсказок = 0;
  const bool потеряна = protsess::связьПотеряна.exchange(false);

  EXPECT_FALSE(дошло);
  EXPECT_TRUE(потеряна);
  const std::string совет = "нужны права администратора — запустите программу от имени "
                            "администратора (система сказала: Access is denied.)";
  std::vector<std::string> сообщения;
  for (const auto &с : забратьОблако()) сообщения.push_back(с.substr(21));
  ASSERT_GE(сообщения.size(), 4u);
  EXPECT_EQ(сообщения[0], "fatal: " + совет);
  const auto паника =
      std::find(сообщения.begin(), сообщения.end(), "ПАНИКА в [присмотр]: fatal: " + совет);
  EXPECT_NE(паника, сообщения.end());
  // The toast goes once: the second failure finds the link already reported lost.
  const std::string записано = прочестьФайл(записи.путь() + "\\powershell.jsonl");
  EXPECT_EQ(std::count(записано.begin(), записано.end(), '\n'), 1) << записано;
  EXPECT_NE(записано.find("Связь пропала. Нажмите «Подключить» в значке у часов."),
            std::string::npos);
}

// A failed tray action: a message box (none can appear without a display, so
// the call returns at once here), then only that action ends.
TEST(Фатальная, ДействиеЗначкаПоказываетОкноИОбрывается) {
  if (!win::переменная("DISPLAY").empty())
    GTEST_SKIP() << "a real message box would wait for a click";
  ВременныйКаталог записи;
  Переменная п("ZELK_ZAPISI", записи.путь());
  protsess::режимЗначка = true;
  protsess::безПодсказок = 0;
  забратьОблако();
  bool дошло = false;
  безопасно("действие", [&] {
    fatal("услуга не найдена");
    дошло = true;
  });
  protsess::режимЗначка = false;
  EXPECT_FALSE(дошло);
  EXPECT_FALSE(protsess::связьПотеряна.load());
  const std::string совет = "услуга закрыта или переоформлена — возьмите новый код в боте (система "
                            "сказала: услуга не найдена)";
  std::vector<std::string> сообщения;
  for (const auto &с : забратьОблако()) сообщения.push_back(с.substr(21));
  EXPECT_NE(std::find(сообщения.begin(), сообщения.end(), "ПАНИКА в [действие]: fatal: " + совет),
            сообщения.end());
  // No toast: the box is the tray's word for a failed action.
  EXPECT_TRUE(прочестьФайл(записи.путь() + "\\powershell.jsonl").empty());
}

// The child of the hardware-fault test.
TEST(CrashChild, DISABLED_AccessViolation) {
  запуститьЖурнал({"сбой"});
  поставитьФильтрСбоев();
  *static_cast<volatile int *>(nullptr) = 1;
}

TEST(Фатальная, АппаратныйСбойЖурналируетсяИЗавершаетПроцесс) {
  ВременныйКаталог к;
  Переменная п("LOCALAPPDATA", к.путь());
  const DWORD код = запуститьСебяСТестом(L"CrashChild.DISABLED_AccessViolation");
  EXPECT_EQ(код, 0xC0000005u);
  const std::string журнал = прочестьФайл(к.путь() + "\\ZELK\\zelk-log.txt");
  EXPECT_NE(журнал.find("  СБОЙ процесса: код=0xc0000005 адрес=0x"), std::string::npos) << журнал;
  EXPECT_NE(журнал.find("  стек:\n  #0 win-tests.exe+0x"), std::string::npos) << журнал;
}

// The child of the two-fatals test: a second task fails while the first
// fatal ships the journal; the shipping writes its mark when it is done.
TEST(FatalChild, DISABLED_SecondDuringFlush) {
  ХукиФатальной х;
  х.слитьЖурналВОблако = [] {
    (void)win::запуститьНить([] { fatal("второй"); });
    Sleep(500);
    std::ofstream(std::filesystem::path(win::шир(win::переменная("ZELK_TEST_ARGS"))))
        << "отправлено";
  };
  поставитьХукиФатальной(std::move(х));
  fatal("первый");
}

// A second task failing meanwhile lets the first fatal finish its flush
// instead of cutting the process short.
TEST(Фатальная, ВтораяНеОбрываетПервую) {
  ВременныйКаталог к;
  Переменная журнал("LOCALAPPDATA", к.путь());
  Переменная метка("ZELK_TEST_ARGS", к.путь() + "\\metka.txt");
  EXPECT_EQ(запуститьСебяСТестом(L"FatalChild.DISABLED_SecondDuringFlush"), 1u);
  EXPECT_EQ(прочестьФайл(к.путь() + "\\metka.txt"), "отправлено");
}

} // namespace
