// The updater's Windows side: the rollback guard on real files with its clock
// given, the replacement that fails half-way, the downloads' fallback and
// refusals, the start-up retries and the spacing of the service's prompts.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api.h"
#include "bystroe-obnovlenie.h"
#include "odin_ekzemplyar_windows.h"
#include "otkat.h"
#include "podstavnoy.h"
#include "store.h"
#include "update.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "zhurnal.h"

using namespace std::chrono_literals;
using podstavnoy::json;
using podstavnoy::управление;

namespace {

std::string прочитать(const std::string &путь) {
  return win::прочитатьФайл(путь).value_or("<нет>");
}

void записать(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::записатьФайл(путь, данные));
}

std::vector<std::string> имена(const std::string &каталог) {
  std::vector<std::string> в;
  for (const auto &з : win::содержимоеКаталога(каталог)) в.push_back(з.имя);
  std::sort(в.begin(), в.end());
  return в;
}

// The events that reached the stand-in.
json события() {
  json с = json::array();
  for (const auto &з : podstavnoy::запросы())
    if (з["path"].get<std::string>().ends_with("/v1/log") && з["body"].is_object() &&
        з["body"].contains("event"))
      с.push_back(з["body"]);
  return с;
}

size_t сколькоСобытий(const std::string &имя) {
  size_t n = 0;
  for (const auto &с : события())
    if (с["event"] == имя) ++n;
  return n;
}

// Events go in the background: waited for until имя is among them.
json ждатьСобытия(const std::string &имя) {
  for (int i = 0; i < 200 && сколькоСобытий(имя) == 0; ++i) Sleep(50);
  return события();
}

bool вЖурнале(const std::vector<std::string> &строки, const std::string &часть) {
  for (const auto &с : строки)
    if (с.find(часть) != std::string::npos) return true;
  return false;
}

class Обновление : public ::testing::Test {
protected:
  void SetUp() override {
    podstavnoy::сбросить();
    (void)забратьОблако();
  }
  void TearDown() override { podstavnoy::сбросить(); }

  std::string файл(const std::string &имя) const { return win::соединить(программа.путь(), имя); }

  // Both files of the program, as the installation leaves them.
  void поставить(const std::string &zelk, const std::string &значок) {
    записать(файл("zelk.exe"), zelk);
    записать(файл("zelk-tray.exe"), значок);
  }

  ВременныйКаталог дом, программа;
  Переменная appdata{"APPDATA", дом.путь()};
};

constexpr std::int64_t поставлено = 1'800'000'000;
std::chrono::nanoseconds через(std::chrono::nanoseconds сколько) {
  return std::chrono::seconds(поставлено) + сколько;
}

} // namespace

TEST_F(Обновление, ВозвратВсехФайловИПредел) {
  // The version that runs here is the one the update put in place; its
  // zelk.exe is a running program, which cannot be deleted.
  const auto разложить = [&] {
    ASSERT_TRUE(
        CopyFileW(L"C:\\zelk-stand-ins\\padenie.exe", win::шир(файл("zelk.exe")).c_str(), FALSE));
    записать(файл("zelk-tray.exe"), "новый значок");
    записать(файл("zelk.exe.старый"), "прежний");
    записать(файл("zelk-tray.exe.старый"), "прежний значок");
    записатьОтметку({.Версия = версия(),
                     .Прежняя = "7.3",
                     .Поставлено = поставлено,
                     .Подтверждено = false,
                     .Откатов = 0});
  };
  // A base has taken a connection: the network is there, the version had its chance.
  ASSERT_TRUE(call("GET", "/v1/pc-version", ""));
  ASSERT_TRUE(базыПринималиСоединение());
  int перезапусков = 0;
  const auto перезапуск = [&] { ++перезапусков; };
  for (int раз = 1; раз <= 2; ++раз) {
    SCOPED_TRACE(раз);
    разложить();
    PROCESS_INFORMATION пи{};
    STARTUPINFOW си{.cb = sizeof си};
    std::wstring строка = L"zelk.exe ждать";
    ASSERT_TRUE(CreateProcessW(win::шир(файл("zelk.exe")).c_str(), строка.data(), nullptr, nullptr,
                               FALSE, 0, nullptr, nullptr, &си, &пи));
    win::Ручка процесс(пи.hProcess), поток(пи.hThread);
    Sleep(300);

    проверитьВозвратВ(программа.путь(), через(14min), перезапуск);
    EXPECT_EQ(прочитать(файл("zelk-tray.exe")), "новый значок");
    EXPECT_EQ(перезапусков, раз - 1);
    проверитьВозвратВ(программа.путь(), через(15min + 1s), перезапуск);
    // Every file back to one version; the running one moved aside, not skipped.
    EXPECT_EQ(прочитать(файл("zelk.exe")), "прежний");
    EXPECT_EQ(прочитать(файл("zelk-tray.exe")), "прежний значок");
    EXPECT_EQ(имена(программа.путь()),
              (std::vector<std::string>{"zelk-tray.exe", "zelk.exe", "zelk.exe.отменён"}));
    EXPECT_EQ(перезапусков, раз);
    EXPECT_FALSE(win::естьФайл(путьОтметки()));
    EXPECT_EQ(прочитатьОткаты(), (vozvrat::Откаты{{версия(), раз}}));
    EXPECT_TRUE(самаНеСтавится(версия()));
    const auto строки = забратьОблако();
    EXPECT_TRUE(вЖурнале(строки, "возврат: zelk.exe занят — отодвинул"));
    EXPECT_TRUE(вЖурнале(строки, "возврат: zelk-tray.exe возвращён к прежней версии"));

    TerminateProcess(процесс.get(), 0);
    WaitForSingleObject(процесс.get(), 5000);
    // Nothing runs from it any more: the next clean-up takes it.
    убратьПрежние(программа.путь());
    EXPECT_EQ(имена(программа.путь()), (std::vector<std::string>{"zelk-tray.exe", "zelk.exe"}));
  }
  const json все = ждатьСобытия("update_rollback_limit");
  Sleep(300);
  size_t откатов = 0, пределов = 0;
  for (const auto &с : события()) {
    if (с["event"] == "update_rollback") {
      ++откатов;
      EXPECT_EQ(с["detail"], "версия " + версия() + " не ожила, вернул 7.3");
    }
    if (с["event"] == "update_rollback_limit") {
      ++пределов;
      EXPECT_EQ(с["detail"], "версия " + версия() + " не поднимается, прежняя тоже");
    }
  }
  EXPECT_EQ(откатов, 2u) << все;
  EXPECT_EQ(пределов, 1u) << все;
}

TEST_F(Обновление, ЧужуюОтметкуНеТрогает) {
  поставить("новый", "новый значок");
  записать(файл("zelk.exe.старый"), "прежний");
  // An update to 7.5 put its files in place while this version (the previous
  // one) still runs: it neither confirms nor rolls back, it hands over.
  записатьОтметку({.Версия = "7.5",
                   .Прежняя = версия(),
                   .Поставлено = поставлено,
                   .Подтверждено = false,
                   .Откатов = 0});
  int передач = 0;
  проверитьВозвратВ(
      программа.путь(), через(10h), [] { FAIL() << "перезапуск"; }, [&] { ++передач; });
  подтвердитьОбновлениеВ(программа.путь());
  EXPECT_EQ(передач, 1);
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
  EXPECT_TRUE(win::естьФайл(файл("zelk.exe.старый")));
  const auto отметка = прочитатьОтметку();
  ASSERT_TRUE(отметка);
  EXPECT_FALSE(отметка->Подтверждено);

  // A third version's mark is not handed over to; an older one is long superseded.
  записатьОтметку({.Версия = "7.5", .Прежняя = "7.3", .Поставлено = поставлено});
  проверитьВозвратВ(
      программа.путь(), через(10h), [] { FAIL() << "перезапуск"; }, [&] { ++передач; });
  EXPECT_EQ(передач, 1);
  EXPECT_TRUE(win::естьФайл(путьОтметки()));
  записатьОтметку({.Версия = "7.3", .Прежняя = "7.2", .Поставлено = поставлено});
  проверитьВозвратВ(
      программа.путь(), через(10h), [] { FAIL() << "перезапуск"; }, [&] { ++передач; });
  EXPECT_FALSE(win::естьФайл(путьОтметки()));
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
}

TEST_F(Обновление, НечегоВозвращатьИПодтверждение) {
  // No old files: nothing to roll back to, the mark goes without an event.
  поставить("новый", "новый значок");
  записатьОтметку({.Версия = версия(),
                   .Прежняя = "7.3",
                   .Поставлено = поставлено,
                   .Подтверждено = false,
                   .Откатов = 1});
  проверитьВозвратВ(программа.путь(), через(1h), [] { FAIL() << "перезапуск"; });
  EXPECT_FALSE(win::естьФайл(путьОтметки()));
  EXPECT_TRUE(вЖурнале(забратьОблако(), "возврат: возвращаться не к чему"));

  // A damaged mark is deleted on the first read.
  записать(путьОтметки(), "{испорчена");
  EXPECT_FALSE(прочитатьОтметку());
  EXPECT_FALSE(win::естьФайл(путьОтметки()));

  // Confirmed twice: the old files and the mark go once, one event.
  записать(файл("zelk.exe.старый"), "прежний");
  отметитьОбновление(версия(), "7.3");
  подтвердитьОбновлениеВ(программа.путь());
  подтвердитьОбновлениеВ(программа.путь());
  EXPECT_EQ(имена(программа.путь()), (std::vector<std::string>{"zelk-tray.exe", "zelk.exe"}));
  EXPECT_FALSE(win::естьФайл(путьОтметки()));
  const json все = ждатьСобытия("update_confirmed");
  Sleep(300);
  EXPECT_EQ(сколькоСобытий("update_confirmed"), 1u) << все;
}

TEST_F(Обновление, ОткаченнуюСамаНеСтавит) {
  поставить("прежний", "прежний значок");
  ASSERT_TRUE(win::создатьКаталоги(stateDir()));
  записать(win::соединить(stateDir(), "otkaty.json"), R"({"7.5": 1})");
  управление(
      "POST", "/offer",
      {{"version", "7.5"},
       {"files",
        {{"zelk.exe", {{"text", "новый"}}}, {"zelk-tray.exe", {{"text", "новый значок"}}}}}});
  управление("POST", "/requests/clear");
  // By itself (start-up pass, background check, the service's prompt or task): refused unloaded.
  ИтогОбновления итог = обновитьВ(программа.путь(), "7.4", true, своиПроверки(), true);
  EXPECT_EQ(итог.исход, Исход::Отказано);
  EXPECT_NE(итог.текст.find("Версия 7.5 уже откатывалась на этом компьютере"), std::string::npos)
      << итог.текст;
  EXPECT_TRUE(podstavnoy::базыЗапросов("/vypusk/").empty());
  EXPECT_EQ(прочитать(файл("zelk.exe")), "прежний");
  // A person's command installs it all the same.
  итог = обновитьВ(программа.путь(), "7.4", false, своиПроверки(), false);
  EXPECT_EQ(итог.исход, Исход::Поставлено);
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
  // A newer release is another version: the program installs it by itself.
  EXPECT_FALSE(самаНеСтавится("7.6"));
}

// Another user's mutex under the update lock's name, held: it used to stop
// every update without a word. The run refuses at once and says why; once the
// stranger's object is gone, the update goes.
TEST_F(Обновление, ЧужойЗамокОбновленияНазван) {
  поставить("прежний", "прежний значок");
  управление(
      "POST", "/offer",
      {{"version", "7.5"},
       {"files",
        {{"zelk.exe", {{"text", "новый"}}}, {"zelk-tray.exe", {{"text", "новый значок"}}}}}});
  управление("POST", "/requests/clear");
  const win::Ручка держит(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      отпустить(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread чужой([&] {
    win::Локальная<void> описание;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:S-1-5-21-1111111111-2222222222-3333333333-1001D:(A;;GA;;;WD)", SDDL_REVISION_1,
        описание.куда(), nullptr));
    SECURITY_ATTRIBUTES а{sizeof а, описание.get(), FALSE};
    const win::Ручка м(CreateMutexW(&а, TRUE, L"Local\\ZELK-obnovlenie"));
    SetEvent(держит.get());
    WaitForSingleObject(отпустить.get(), 30000);
    if (м) ReleaseMutex(м.get());
  });
  ASSERT_EQ(WaitForSingleObject(держит.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  ИтогОбновления итог = обновитьВ(программа.путь(), "7.4", true, своиПроверки());
  SetEvent(отпустить.get());
  чужой.join();
  EXPECT_EQ(итог.исход, Исход::НеУдалось);
  EXPECT_EQ(итог.текст,
            "Не удалось взять замок обновления: имя занято чужим объектом: "
            "Local\\ZELK-obnovlenie, владелец S-1-5-21-1111111111-2222222222-3333333333-1001");
  EXPECT_TRUE(podstavnoy::базыЗапросов("/v1/pc-version").empty()) << "nothing was asked";
  EXPECT_EQ(прочитать(файл("zelk.exe")), "прежний");
  EXPECT_TRUE(вЖурнале(забратьОблако(), "обновление: замок обновления не взят (имя занято чужим "
                                        "объектом: Local\\ZELK-obnovlenie, владелец "));
  итог = обновитьВ(программа.путь(), "7.4", true, своиПроверки());
  EXPECT_EQ(итог.исход, Исход::Поставлено) << итог.текст;
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
}

TEST_F(Обновление, ВторойФайлНеВстал) {
  поставить("прежний", "прежний значок");
  управление(
      "POST", "/offer",
      {{"version", "7.5"},
       {"files",
        {{"zelk.exe", {{"text", "новый"}}}, {"zelk-tray.exe", {{"text", "новый значок"}}}}}});
  // zelk-tray.exe goes first; zelk.exe, held by another program, cannot be moved aside.
  ИтогОбновления итог;
  {
    win::Файл занят(CreateFileW(win::шир(файл("zelk.exe")).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(занят);
    итог = обновитьВ(программа.путь(), "7.4", true, своиПроверки());
  }
  EXPECT_FALSE(итог.поставлено);
  EXPECT_EQ(прочитать(файл("zelk.exe")), "прежний");
  EXPECT_EQ(прочитать(файл("zelk-tray.exe")), "прежний значок");
  EXPECT_EQ(имена(программа.путь()), (std::vector<std::string>{"zelk-tray.exe", "zelk.exe"}));
  EXPECT_FALSE(win::естьФайл(путьОтметки()));
  const auto строки = забратьОблако();
  EXPECT_TRUE(
      вЖурнале(строки, "обновление: zelk.exe не заменился (не удалось отодвинуть прежний файл"));
  EXPECT_TRUE(вЖурнале(строки, "обновление: zelk-tray.exe возвращён к прежней версии"));
  const json все = ждатьСобытия("update_replace_failed");
  bool есть = false;
  for (const auto &с : все)
    if (с["event"] == "update_replace_failed")
      есть = с["detail"].get<std::string>().rfind("zelk.exe: не удалось отодвинуть прежний файл",
                                                  0) == 0;
  EXPECT_TRUE(есть) << все;

  // The same offer with nothing held goes in whole, and leaves the mark.
  итог = обновитьВ(программа.путь(), "7.4", true, своиПроверки());
  EXPECT_TRUE(итог.поставлено);
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
  EXPECT_EQ(прочитать(файл("zelk-tray.exe.старый")), "прежний значок");
  const auto отметка = прочитатьОтметку();
  ASSERT_TRUE(отметка);
  EXPECT_EQ(отметка->Версия, "7.5");
  EXPECT_EQ(отметка->Прежняя, "7.4");
  EXPECT_FALSE(отметка->Подтверждено);
}

TEST_F(Обновление, КонсольныйВходВместеСПрограммой) {
  // An offer may name the console front beside the two programs: it is
  // downloaded, checked and replaced with them, and rolled back with them.
  поставить("прежний", "прежний значок");
  записать(файл("zelk.com"), "прежний вход");
  управление("POST", "/offer",
             {{"version", версия()},
              {"files",
               {{"zelk.exe", {{"text", "новый"}}},
                {"zelk-tray.exe", {{"text", "новый значок"}}},
                {"zelk.com", {{"text", "новый вход"}}}}}});
  // Installed over 7.3: this process is the version the mark waits for.
  const ИтогОбновления итог = обновитьВ(программа.путь(), "7.3", true, своиПроверки());
  EXPECT_TRUE(итог.поставлено);
  EXPECT_EQ(прочитать(файл("zelk.com")), "новый вход");
  EXPECT_EQ(прочитать(файл("zelk.com.старый")), "прежний вход");
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");

  const auto отметка = прочитатьОтметку();
  ASSERT_TRUE(отметка);
  ASSERT_TRUE(call("GET", "/v1/pc-version", ""));
  int перезапусков = 0;
  проверитьВозвратВ(программа.путь(), std::chrono::seconds(отметка->Поставлено) + 16min,
                    [&] { ++перезапусков; });
  EXPECT_EQ(перезапусков, 1);
  EXPECT_EQ(прочитать(файл("zelk.com")), "прежний вход");
  EXPECT_EQ(прочитать(файл("zelk.exe")), "прежний");
}

TEST_F(Обновление, СкачиваниеЗапасноеИОтказы) {
  управление("POST", "/offer", {{"version", "7.5"}, {"files", {{"zelk.exe", {{"text", "файл"}}}}}});
  const std::string адрес = управление("GET", "/offer")["files"]["zelk.exe"]["url"];
  const std::string куда = файл("zelk.exe.новый");

  // The download host down: the service's own address base serves the same path.
  podstavnoy::сбой(json::array({1}), "down");
  auto отпечаток = скачать(адрес, куда);
  ASSERT_TRUE(отпечаток) << отпечаток.error().Текст();
  EXPECT_EQ(прочитать(куда), "файл");
  EXPECT_EQ(отпечаток->size(), 64u);
  EXPECT_TRUE(вЖурнале(забратьОблако(), "обновление: качаю по адресу https://127.0.0.5:8443"));
  podstavnoy::сбой(json::array({1}), "up");

  // The first address bases drop their packets as well: the fallback takes
  // the one that answers first, in seconds, not a time limit per silent base.
  (void)win::удалитьФайл(куда);
  управление("POST", "/requests/clear");
  podstavnoy::сбой(json::array({1}), "down");
  podstavnoy::глушить(json::array({4, 5}));
  const auto начало = std::chrono::steady_clock::now();
  отпечаток = скачать(адрес, куда);
  ASSERT_TRUE(отпечаток) << отпечаток.error().Текст();
  EXPECT_LT(std::chrono::steady_clock::now() - начало, std::chrono::seconds(15));
  EXPECT_EQ(прочитать(куда), "файл");
  EXPECT_EQ(podstavnoy::базыЗапросов("/vypusk/"), (std::vector<int>{6}));
  podstavnoy::глушить(json::array());
  podstavnoy::сбой(json::array({1}), "up");

  // A missing file: the status, no fallback, nothing left behind.
  (void)win::удалитьФайл(куда);
  управление("POST", "/requests/clear");
  отпечаток = скачать("https://zelk.test/vypusk/7.5/nety.exe", куда);
  ASSERT_FALSE(отпечаток);
  EXPECT_EQ(отпечаток.error().Текст(), "сервер ответил кодом 404");
  EXPECT_FALSE(win::естьПуть(куда));
  EXPECT_EQ(podstavnoy::базыЗапросов("/vypusk/"), (std::vector<int>{1}));

  // A redirect to an allowed host is followed.
  управление(
      "POST", "/offer",
      {{"version", "7.5"},
       {"files", {{"zelk.exe", {{"text", "через переход"}, {"redirects", {"bill.zelk.test"}}}}}}});
  const std::string переход = управление("GET", "/offer")["files"]["zelk.exe"]["url"];
  отпечаток = скачать(переход, куда);
  ASSERT_TRUE(отпечаток) << отпечаток.error().Текст();
  EXPECT_EQ(прочитать(куда), "через переход");
}

TEST(ОбновлениеФон, ПопыткиПриЗапуске) {
  int попыток = 0;
  std::vector<std::chrono::seconds> паузы;
  const auto узнать = [&]() -> Итог<obnova::Ответ> {
    // The network comes up 17 s after the start: attempts at 0, 5, 10, 15, 20 s.
    if (++попыток < 5) return Сбой("нет связи с сервером");
    return obnova::Ответ{.Версия = "7.5", .Файлы = {}};
  };
  (void)забратьОблако();
  const auto оффер =
      узнатьСОжиданием(true, узнать, [&](std::chrono::seconds с) { паузы.push_back(с); });
  ASSERT_TRUE(оффер);
  EXPECT_EQ(попыток, 5);
  EXPECT_EQ(паузы, std::vector<std::chrono::seconds>(4, 5s));
  EXPECT_TRUE(вЖурнале(забратьОблако(), "обновление: сеть поднялась с 5-й попытки"));

  // Without waiting, one attempt; waiting and never up, 13.
  попыток = -100;
  EXPECT_FALSE(узнатьСОжиданием(false, узнать, [](auto) {}));
  EXPECT_EQ(попыток, -99);
  попыток = -100;
  паузы.clear();
  EXPECT_FALSE(узнатьСОжиданием(true, узнать, [&](std::chrono::seconds с) { паузы.push_back(с); }));
  EXPECT_EQ(попыток, -87);
  EXPECT_EQ(паузы.size(), 12u);
}

TEST(ОбновлениеФон, ПромежутокПризывов) {
  const auto t0 = std::chrono::steady_clock::now() + 24h;
  EXPECT_TRUE(приглашениеПринято(t0));
  EXPECT_FALSE(приглашениеПринято(t0 + 1min));
  EXPECT_FALSE(приглашениеПринято(t0 + 300s - 1ns));
  EXPECT_TRUE(приглашениеПринято(t0 + 6min));
  EXPECT_FALSE(приглашениеПринято(t0 + 7min));
}

TEST(ОбновлениеФон, ПерезапускОтпускаетЗамокЗначка) {
  // The restart hands the tray's lock to the new process: let go, it is free.
  ASSERT_TRUE(занятьЕдинственность());
  EXPECT_FALSE(занятьЗамок(имяЗамкаЗначка).можно);
  EXPECT_TRUE(отпуститьЕдинственность());
  EXPECT_TRUE(занятьЗамок(имяЗамкаЗначка).можно);
  EXPECT_FALSE(отпуститьЕдинственность());
}

TEST_F(Обновление, ПередОткатомСпрашиваетСервис) {
  // Past the window without a report: the service is asked first, and its
  // answer (here: the confirmation it brings) keeps the new files.
  поставить("новый", "новый значок");
  записать(файл("zelk.exe.старый"), "прежний");
  записатьОтметку({.Версия = версия(), .Прежняя = "7.3", .Поставлено = поставлено});
  int спрошено = 0;
  const auto спросить = [&] {
    ++спрошено;
    подтвердитьОбновлениеВ(программа.путь());
  };
  проверитьВозвратВ(
      программа.путь(), через(14min), [] { FAIL() << "перезапуск"; }, {}, спросить);
  EXPECT_EQ(спрошено, 0);
  проверитьВозвратВ(
      программа.путь(), через(16min), [] { FAIL() << "перезапуск"; }, {}, спросить);
  EXPECT_EQ(спрошено, 1);
  EXPECT_EQ(прочитать(файл("zelk.exe")), "новый");
  EXPECT_FALSE(win::естьФайл(путьОтметки()));
  EXPECT_FALSE(win::естьФайл(файл("zelk.exe.старый")));
}

namespace {

struct СлучайВерсииФайла {
  const char *что;
  std::string содержимое;
  std::string версия;
};

} // namespace

TEST(ВерсияФайла, БлокГдеУгодноВФайле) {
  // The program reads a piece of a megabyte at a time: the block may straddle two.
  const std::size_t кусок = 1 << 20;
  const std::string блок = std::string("ZELK-VERSIYA:7.5") + '\0';
  const std::string голая = std::string("ZELK-VERSIYA:") + '\0';
  const СлучайВерсииФайла случаи[] = {
      {"в начале", блок + std::string(100, 'x'), "7.5"},
      {"голая метка перед блоком", голая + std::string(10, 'y') + блок, "7.5"},
      {"на стыке кусков", std::string(кусок - 5, 'x') + блок + "zz", "7.5"},
      {"метка в конце куска, цифры в следующем", std::string(кусок - 13, 'x') + блок, "7.5"},
      {"во втором куске после голой на стыке", std::string(кусок - 3, 'x') + голая + блок, "7.5"},
      {"в самом конце файла", std::string(2 * кусок + 7, 'x') + "ZELK-VERSIYA:7.10", "7.10"},
      {"только голая метка", std::string(50, 'x') + голая, ""},
      {"метки нет", std::string(кусок + 10, 'x'), ""},
      {"пустой файл", "", ""},
  };
  ВременныйКаталог к;
  for (const auto &с : случаи) {
    const std::string путь = win::соединить(к.путь(), "zelk.exe");
    ASSERT_TRUE(win::записатьФайл(путь, с.содержимое)) << с.что;
    EXPECT_EQ(версияФайла(путь), с.версия) << с.что;
  }
  EXPECT_EQ(версияФайла(win::соединить(к.путь(), "нет.exe")), "") << "нет файла";
}
