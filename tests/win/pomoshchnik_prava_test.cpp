// The helper's privileged steps against what a user can do to their inputs:
// the service's start-up deletes in "sluzhba", the program checked before it
// becomes the service copy (the PowerShell stand-in answers the signature
// query), and the places taken from the system, not the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "osnova/tekst.h"
#include "pomoshchnik.h"
#include "pomoshchnik_katalogi.h"
#include "pomoshchnik_ustanovka.h"
#include "ssylki_linux.h"
#include "tunnel.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::создатьКаталоги(win::каталогПути(путь)));
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

class PomoshchnikПрава : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(win::создатьКаталоги(каталогПомощника()));
    забратьОблако();
  }
  std::string спутник() { return прочестьФайл(win::соединить(корневойКаталог(), "sputnik.log")); }
  bool вОблаке(std::string_view часть) {
    for (const std::string &с : забратьОблако())
      if (с.find(часть) != std::string::npos) return true;
    return false;
  }

  ВременныйКаталог данные_, записи_;
  ДругаяПапка programdata_{win::Папка::ОбщиеДанные, данные_.путь()};
  Переменная zapisi_{"ZELK_ZAPISI", записи_.путь()};
};

} // namespace

TEST_F(PomoshchnikПрава, ОстаткиКаналаУдаляютсяТолькоСвои) {
  const std::string sluzhba = каталогПомощника();
  for (const char *имя : {"zadanie.json", "zelk.conf", "drugoy.txt"})
    записать(win::соединить(sluzhba, имя), имя);
  убратьОстаткиКанала();
  EXPECT_FALSE(win::естьПуть(win::соединить(sluzhba, "zadanie.json")));
  EXPECT_FALSE(win::естьПуть(win::соединить(sluzhba, "zelk.conf")));
  EXPECT_EQ(прочестьФайл(win::соединить(sluzhba, "drugoy.txt")), "drugoy.txt");
  убратьОстаткиКанала();
  EXPECT_EQ(спутник(), "") << "nothing to delete is no failure";
}

// "sluzhba" made a link by the user who may write it: nothing is deleted
// through it, on NTFS (the reparse attribute by name) as under Wine.
TEST_F(PomoshchnikПрава, ОстаткиКаналаНеЧерезСсылку) {
  ВременныйКаталог чужой;
  for (const char *имя : {"zadanie.json", "zelk.conf"})
    записать(win::соединить(чужой.путь(), имя), "чужой");
  if (!ssylki::естьLinux()) GTEST_SKIP() << "not under Wine: no Linux links";
  ASSERT_TRUE(win::удалитьДерево(каталогПомощника()));
  ASSERT_TRUE(ssylki::сделать(чужой.путь(), каталогПомощника()));
  убратьОстаткиКанала();
  ssylki::убрать(каталогПомощника());
  for (const char *имя : {"zadanie.json", "zelk.conf"})
    EXPECT_EQ(прочестьФайл(win::соединить(чужой.путь(), имя)), "чужой") << имя;
  EXPECT_TRUE(
      osnova::Содержит(спутник(), "остатки канала не удалены: " + каталогПомощника() + " — ссылка"))
      << спутник();
}

TEST_F(PomoshchnikПрава, ПрограммаДляСлужбыПоПодписи) {
  const std::string программа = данные_.путь() + "\\it's zelk.exe";
  записать(программа, "MZ программа");
  const std::string издатель = "ZELK Test";
  // The refusal, given the status and the subject the signature showed.
  const auto отказ = [&](const std::string &статус, const std::string &от) {
    return "программа " + программа + " не подписана издателем \"ZELK Test\" (подпись \"" + статус +
           "\" от \"" + от + "\"): помощник не установлен";
  };
  const struct {
    const char *что;
    std::string издатель, подпись;
    std::string ошибка; // empty: the content comes back
  } случаи[] = {
      {"проверка выключена", "", "Valid\r\nCN=Кто-то\r\n00\r\n", ""},
      {"подпись издателя", издатель, "Valid\r\nCN=ZELK Test, O=ZELK, C=RU\r\nAB12\r\n", ""},
      {"не подписана", издатель, "NotSigned\r\n\r\n\r\n", отказ("NotSigned", "")},
      {"подпись испорчена", издатель, "HashMismatch\r\nCN=ZELK Test\r\nAB12\r\n",
       отказ("HashMismatch", "CN=ZELK Test")},
      {"другой издатель", издатель, "Valid\r\nCN=ZELK Test Ltd\r\nAB12\r\n",
       отказ("Valid", "CN=ZELK Test Ltd")},
      // The publisher's name from a CA this machine does not trust: Windows
      // reports the chain's failure as "UnknownError".
      {"другой удостоверяющий центр", издатель,
       "UnknownError\r\nCN=ZELK Test, O=ZELK, C=RU\r\nCD34\r\n",
       отказ("UnknownError", "CN=ZELK Test, O=ZELK, C=RU")},
      {"два имени", издатель, "Valid\r\nCN=Evil + CN=ZELK Test\r\nAB12\r\n",
       отказ("Valid", "CN=Evil + CN=ZELK Test")},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    записать(записи_.путь() + "\\podpis.out", с.подпись);
    ASSERT_TRUE(win::удалитьФайл(записи_.путь() + "\\powershell.jsonl"));
    const auto итог = программаДляСлужбы(программа, с.издатель);
    if (с.ошибка.empty()) {
      ASSERT_TRUE(итог) << итог.error().Текст();
      EXPECT_EQ(*итог, "MZ программа");
    } else {
      ASSERT_FALSE(итог);
      EXPECT_EQ(итог.error().Текст(), с.ошибка);
    }
    const std::string запросы = прочестьФайл(записи_.путь() + "\\powershell.jsonl");
    if (с.издатель.empty()) {
      EXPECT_EQ(запросы, "") << "no signature query when the check is off";
      EXPECT_TRUE(
          вОблаке("помощник: подпись программы не проверяется: издатель в этой сборке не задан"));
    } else {
      // One query, of the file itself, quoted for PowerShell.
      const auto запрос = nlohmann::json::parse(запросы, nullptr, false);
      ASSERT_TRUE(запрос.is_object()) << запросы;
      EXPECT_TRUE(osnova::НачинаетсяС(запрос["script"].get<std::string>(),
                                      "$s = Get-AuthenticodeSignature -LiteralPath '" +
                                          данные_.путь() + "\\it''s zelk.exe';"))
          << запросы;
    }
  }
  const auto нет = программаДляСлужбы(данные_.путь() + "\\net.exe", "");
  ASSERT_FALSE(нет);
  EXPECT_TRUE(
      нет.error().Текст().starts_with("программа " + данные_.путь() + "\\net.exe не открылась: "))
      << нет.error().Текст();
}

// The elevated sub-commands and the service get the user's environment; the
// places they work in must not follow it.
TEST(ПапкиKnownFolder, НеИзОкружения) {
  ВременныйКаталог чужие;
  const std::string wgЧужой = чужие.путь() + "\\WireGuard\\wireguard.exe";
  записать(wgЧужой, "MZ чужой");
  const struct {
    const char *переменная;
    win::Папка папка;
    std::string системная;
  } случаи[] = {
      {"ProgramData", win::Папка::ОбщиеДанные, "C:\\ProgramData"},
      {"ProgramFiles", win::Папка::Программы, "C:\\Program Files"},
      {"ProgramFiles(x86)", win::Папка::Программы32, "C:\\Program Files (x86)"},
      {"APPDATA", win::Папка::Роуминг, ""},
      {"LOCALAPPDATA", win::Папка::Локальные, ""},
  };
  std::vector<std::string> до;
  for (const auto &с : случаи) до.push_back(win::известнаяПапка(с.папка));
  std::vector<std::unique_ptr<Переменная>> переменные;
  for (const auto &с : случаи)
    переменные.push_back(std::make_unique<Переменная>(с.переменная, чужие.путь()));
  for (size_t i = 0; i < std::size(случаи); ++i) {
    const auto &с = случаи[i];
    ASSERT_EQ(win::переменная(с.переменная), чужие.путь()) << с.переменная;
    const std::string папка = win::известнаяПапка(с.папка);
    EXPECT_FALSE(папка.empty()) << с.переменная;
    EXPECT_EQ(папка, до[i]) << с.переменная;
    if (!с.системная.empty()) {
      EXPECT_EQ(папка, с.системная) << с.переменная;
    }
  }
  EXPECT_EQ(корневойКаталог(), "C:\\ProgramData\\ZELK");
  EXPECT_EQ(каталогПомощника(), "C:\\ProgramData\\ZELK\\sluzhba");
  // The prefix holds the WireGuard stand-in where the system's folder is.
  EXPECT_EQ(wireguardExe(), "C:\\Program Files\\WireGuard\\wireguard.exe");

  // A test's own folder is its own until it gives it back.
  {
    ДругаяПапка своя(win::Папка::ОбщиеДанные, чужие.путь());
    EXPECT_EQ(корневойКаталог(), чужие.путь() + "\\ZELK");
  }
  EXPECT_EQ(корневойКаталог(), "C:\\ProgramData\\ZELK");
}
