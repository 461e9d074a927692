// The helper service's actions and the pieces of its installation that run
// without the service manager's help.
#include "pomoshchnik.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "admin.h"
#include "podklyuchenie.h"
#include "pomoshchnik_katalogi.h"
#include "pomoshchnik_ustanovka.h"
#include "prava_windows.h"
#include "tunnel.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

// Binary mode keeps "\r\n" as the two bytes given, which matters where a file stands for a
// program's raw output. The parent directories are made first and an existing file is replaced
// whole.
void записать(const std::string &путь, const std::string &данные) {
  std::filesystem::create_directories(std::filesystem::path(win::шир(win::каталогПути(путь))));
  std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << данные;
}

// Only the attributes are asked for, so a directory counts as present just as a file does.
bool есть(const std::string &путь) {
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Points the common data folder at a temporary directory before SetUp runs, so the root that SetUp
// makes, the journal and the service's copy all lie under that directory and go with it.
class PomoshchnikДействия : public ::testing::Test {
protected:
  // The root as the installer leaves it: the service makes only what is inside.
  void SetUp() override { ASSERT_TRUE(win::создатьКаталоги(корневойКаталог())); }
  std::string журнал() { return прочестьФайл(win::соединить(корневойКаталог(), "sputnik.log")); }
  std::string вызовыWireGuard() { return прочестьФайл(записи_.путь() + "\\wireguard.jsonl"); }

  // Declared ahead of the redirections below, which take these paths in their initialisers.
  // Members are destroyed in reverse order, so the folder and the variables are given back before
  // the directories disappear.
  ВременныйКаталог данные_, записи_, профиль_;
  ДругаяПапка programdata_{win::Папка::ОбщиеДанные, данные_.путь()};
  Переменная zapisi_{"ZELK_ZAPISI", записи_.путь()};
  Переменная appdata_{"APPDATA", профиль_.путь()};
};

} // namespace

TEST_F(PomoshchnikДействия, КаталогиПодProgramData) {
  EXPECT_EQ(корневойКаталог(), данные_.путь() + "\\ZELK");
  EXPECT_EQ(каталогСвоего(), данные_.путь() + "\\ZELK\\svoy");
  const Готово подготовлены = подготовитьКаталогиСлужбы();
  ASSERT_TRUE(подготовлены) << подготовлены.error().Текст();
  ASSERT_TRUE(подготовитьКаталогиСлужбы()) << "existing ones are locked anew";
  for (const std::string &к : {каталогОтвета(), каталогСвоего()})
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(win::шир(к)))) << к;
  // A file in the place of a directory is no link: it stays, and the
  // preparation fails naming the path.
  ASSERT_TRUE(win::удалитьДерево(каталогСвоего()));
  записать(каталогСвоего(), "x");
  const Готово итог = подготовитьКаталогиСлужбы();
  ASSERT_FALSE(итог);
  // Only the start of the message is compared: the path must be named, while the reason after the
  // colon is left open.
  EXPECT_TRUE(итог.error().Текст().starts_with("каталог " + каталогСвоего() + ": "))
      << итог.error().Текст();
}

// Both configurations must be refused before they have any effect: no zelk.conf is written to the
// service's own directory and no WireGuard call is recorded.
TEST_F(PomoshchnikДействия, ПоднятьНеПроверенноеНельзя) {
  const struct {
    const char *имя;
    std::string конфиг;
    std::string ошибка;
  } случаи[] = {
      {"пусто", "", "настройка не похожа на WireGuard"},
      {"PostUp",
       "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
       "PostUp = calc.exe\n[Peer]\nEndpoint = 127.0.0.1:1\n",
       "в настройке посторонняя строка: PostUp"},
  };
  for (const auto &с : случаи) {
    const Готово итог = поднятьНастройкой(с.конфиг);
    ASSERT_FALSE(итог) << с.имя;
    EXPECT_TRUE(итог.error().Текст().starts_with(с.ошибка)) << итог.error().Текст();
  }
  EXPECT_FALSE(есть(win::соединить(каталогСвоего(), "zelk.conf")));
  EXPECT_EQ(вызовыWireGuard(), "");

  ВременныйКаталог пусто;
  // With both program folders pointing at an empty directory, no wireguard.exe can be found under
  // either. The raise must then report the missing program, while lowering succeeds because there
  // is no tunnel to remove.
  ДругаяПапка pf(win::Папка::Программы, пусто.путь());
  ДругаяПапка pf86(win::Папка::Программы32, пусто.путь());
  const Готово безWg = поднятьНастройкой("[Interface]\n");
  ASSERT_FALSE(безWg);
  EXPECT_EQ(безWg.error().Текст(), "WireGuard не установлен");
  EXPECT_TRUE(службаОпустить()) << "nothing to lower without WireGuard";
}

TEST_F(PomoshchnikДействия, ОпуститьОтказWireGuard) {
  записать(записи_.путь() + "\\wireguard-uninstall.exit", "1");
  записать(записи_.путь() + "\\wireguard-uninstall.out", "  Access is denied.\r\n");
  const Готово итог = службаОпустить();
  ASSERT_FALSE(итог);
  // WireGuard's own words become the error, with the two leading spaces and the trailing line
  // break trimmed off.
  EXPECT_EQ(итог.error().Текст(), "Access is denied.");
  записать(записи_.путь() + "\\wireguard-uninstall.out", "Tunnel service DOES NOT EXIST\r\n");
  EXPECT_TRUE(службаОпустить()) << "a tunnel that does not exist counts as lowered";
}

TEST_F(PomoshchnikДействия, ТуннельНеЗапустился) {
  std::filesystem::create_directories(std::filesystem::path(win::шир(корневойКаталог())));
  // A tunnel service that exists and stays stopped.
  win::Ручка очередь(CreateMutexW(nullptr, FALSE, L"zelk-test-tunnel"));
  // Service names belong to the whole machine, so test processes that use this tunnel's name take
  // turns on a named mutex. The wait lasts at most 600000 ms, ten minutes.
  WaitForSingleObject(очередь.get(), 600000);
  Готово итог;
  // A creation failure is kept here and asserted after the mutex is released: an ASSERT returns
  // from the test at once and would skip the release.
  std::string нетСлужбы;
  {
    // The inner block removes the service before the mutex is released, so the next process in the
    // queue does not meet a service of the same name.
    ВременнаяСлужба служба(L"WireGuardTunnel$zelk");
    if (служба)
      итог = дождатьсяТуннеля(std::chrono::milliseconds(700));
    else
      нетСлужбы = служба.ошибка();
  }
  ReleaseMutex(очередь.get());
  ASSERT_EQ(нетСлужбы, "");
  ASSERT_FALSE(итог);
  EXPECT_EQ(итог.error().Текст(), "служба туннеля не запустилась");
  const std::string ж = журнал();
  const auto где = ж.find("туннель не запустился: ");
  ASSERT_NE(где, std::string::npos) << ж;
  // Cuts out the message alone, up to its line end, so the check for double spaces below is not
  // affected by whatever precedes it on the line. The sc output has to be folded into this one
  // line with single spaces.
  const std::string строка = ж.substr(где, ж.find("\r\n", где) - где);
  EXPECT_NE(строка.find("STOPPED"), std::string::npos) << "the last sc output: " << строка;
  EXPECT_EQ(строка.find("  "), std::string::npos) << строка;
}

// The replacement must outlast a short hold on the old program but not wait for ever. A file held
// for 1500 ms is still replaced, while one held for 7000 ms makes the call fail with the old
// content untouched.
TEST_F(PomoshchnikДействия, КопияЖдётОсвобожденияПрограммы) {
  const std::string куда = win::соединить(корневойКаталог(), "zelk-sluzhba.exe");
  записать(куда, "старая");
  const struct {
    int держатьМс;
    bool удаётся;
  } случаи[] = {{0, true}, {1500, true}, {7000, false}};
  for (const auto &с : случаи) {
    // Restores the old content, since a successful round leaves "новая" behind and the next round
    // could not tell a replacement from no change.
    записать(куда, "старая");
    // Left by an older installer, which wrote the copy beside under this name.
    записать(куда + ".novyj", "оставшаяся");
    win::Файл занят;
    // The handle shares reading only, so until it is closed Windows refuses to let others write,
    // rename or delete the file, much as it does for a running program. At 0 ms no handle is
    // opened at all.
    if (с.держатьМс > 0)
      занят.сбросить(CreateFileW(win::шир(куда).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    std::thread отпустить([&] {
      Sleep(static_cast<DWORD>(с.держатьМс));
      занят.сбросить();
    });
    const Готово итог = положитьКопию("новая", куда);
    // The thread uses the handle by reference, so it must finish before the handle goes out of
    // scope. In the 7000 ms round the copy is expected to give up while the thread is still
    // holding the file.
    отпустить.join();
    EXPECT_EQ(static_cast<bool>(итог), с.удаётся) << с.держатьМс;
    EXPECT_EQ(прочестьФайл(куда), с.удаётся ? "новая" : "старая") << с.держатьМс;
    // One entry means the target alone: the leftover ".novyj" and any temporary copy must be gone
    // after the failed round too.
    EXPECT_EQ(win::содержимоеКаталога(корневойКаталог()).size(), 1u)
        << "the new copy never stays beside";
  }
}

TEST_F(PomoshchnikДействия, ПерестановкаБезОкнаНеОтказывается) {
  // A helper service of another build: its copy differs from this program.
  записать(путьСлужебнойКопии(), "другая сборка");
  // Held by pointer so that the service can be removed before the end of the test, ahead of the
  // last check.
  auto служба = std::make_unique<ВременнаяСлужба>(L"ZELKPomoshchnik");
  ASSERT_TRUE(*служба) << служба->ошибка();
  EXPECT_TRUE(помощникУстановлен());
  EXPECT_TRUE(помощникУстарел());
  // With prompts held back the update cannot get its rights. That must not be recorded as the
  // user's refusal, or the offer would not be repeated.
  безОкнаПрав([] { переставитьУстаревшегоПомощника(); });
  EXPECT_FALSE(есть(путьОтказаОтПерестановки())) << "a held-back prompt is asked again later";
  EXPECT_TRUE(путьОтказаОтПерестановки().ends_with("\\ZELK\\pomoshchnik-otkaz-7.4"));

  Готово поставлен;
  безОкнаПрав([&] { поставлен = поставитьПомощника(); });
  ASSERT_FALSE(поставлен);
  EXPECT_TRUE(поставлен.error().Есть(нужноСогласие));
  // Reads the flag and clears it in one step, because it is shared by the whole process and would
  // otherwise leak into later tests.
  EXPECT_TRUE(protsess::ждётСогласия.exchange(false));

  // The same build is not outdated; a missing copy is not either.
  ASSERT_TRUE(
      CopyFileW(win::шир(win::свойПуть()).c_str(), win::шир(путьСлужебнойКопии()).c_str(), FALSE));
  // The copy is now byte for byte this program, so the comparison finds no difference although the
  // service is still there.
  EXPECT_FALSE(помощникУстарел());
  служба.reset();
  DeleteFileW(win::шир(путьСлужебнойКопии()).c_str());
  EXPECT_FALSE(помощникУстарел());
}

// Runs in a process of its own: the offer is once per run, for the whole process.
TEST(HelperOfferChild, DISABLED_OncePerRun) {
  // With a helper really installed on the machine no offer would be made and the counts below
  // would mean nothing, so this case gets an exit code of its own.
  if (помощникУстановлен()) std::exit(3);
  // Drops the lines gathered so far; the next call then returns only what the two attempts wrote.
  забратьОблако();
  std::vector<bool> особые;
  безОкнаПрав([&] {
    for (int i = 0; i < 2; ++i) {
      const Готово итог = поднятьЧерезПомощника("C:\\nikogda\\zelk.conf");
      особые.push_back(!итог && итог.error().Есть(помощникНеУстановлен));
    }
  });
  int предложено = 0, ужеПредлагали = 0;
  for (const std::string &с : забратьОблако()) {
    // A match adds 1. The first attempt must log the offer and the second the note that it was
    // already made, so both counts end at 1, and both attempts must fail with the "not installed"
    // mark.
    предложено += с.find("помощник: ставлю службу (одно окно прав)") != std::string::npos;
    ужеПредлагали +=
        с.find("помощник: в этот запуск уже предлагали — иду прежним путём") != std::string::npos;
  }
  const bool годно =
      особые == std::vector<bool>{true, true} && предложено == 1 && ужеПредлагали == 1;
  std::exit(годно ? 0 : 4);
}

// The child's DISABLED_ prefix keeps it out of ordinary runs, where its std::exit would end the
// whole test program. It is started by name in a new process, and its exit code is the verdict.
TEST(ПредложениеПомощника, ОдинРазЗаЗапуск) {
  EXPECT_EQ(запуститьСебяСТестом(L"HelperOfferChild.DISABLED_OncePerRun"), 0u)
      << "3: a helper is installed; 4: offered twice or not the quiet fallback";
}

// The helper's copy of the configuration holds a private key: it stays only
// while a tunnel service made from it exists, for WireGuard reads it at every
// start of that service.
TEST_F(PomoshchnikДействия, СвояНастройкаЖивётСТуннелем) {
  const std::string годная =
      "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs="
      "\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = "
      "HIgo9xNzJMWLKASShiTqIybxZ0U3wGLiUeJ1PKf8ykw=\nEndpoint = "
      "127.0.0.1:1\n";
  // The steps raise and lower the machine-wide tunnel, so they wait in the same queue as the test
  // of the tunnel that does not start.
  win::Ручка очередь(CreateMutexW(nullptr, FALSE, L"zelk-test-tunnel"));
  WaitForSingleObject(очередь.get(), 600000);
  const struct {
    const char *что;
    std::function<void()> действие;
    bool осталась;
  } шаги[] = {
      {"установка не удалась",
       [&] {
         // The scripted failure serves one run only: the next step raises the same configuration
         // without touching these files and must succeed.
         записать(записи_.путь() + "\\wireguard-install.exit", "1");
         записать(записи_.путь() + "\\wireguard-install.out", "Access is denied.");
         EXPECT_FALSE(поднятьНастройкой(годная));
       },
       false},
      {"поднят", [&] { EXPECT_TRUE(поднятьНастройкой(годная)); }, true},
      {"при живом туннеле", [] { убратьСвоюНастройкуБезТуннеля(); }, true},
      {"опущен", [] { EXPECT_TRUE(службаОпустить()); }, false},
      // As a helper that ended half-way through a raise leaves it.
      {"брошена без туннеля",
       [&] {
         записать(путьСвоейНастройки(), годная);
         убратьСвоюНастройкуБезТуннеля();
       },
       false},
  };
  // The order of the steps matters, for each starts from what the one before left: no file after
  // the failed raise, a file after the good one, the file kept by a clean-up while the tunnel is
  // up, and none once it is lowered.
  for (const auto &ш : шаги) {
    SCOPED_TRACE(ш.что);
    ш.действие();
    EXPECT_EQ(есть(путьСвоейНастройки()), ш.осталась);
  }
  // Lowers once more in case a failed expectation above left the tunnel up. Lowering an absent
  // tunnel counts as success, so this holds on the normal path too.
  EXPECT_TRUE(службаОпустить());
  ReleaseMutex(очередь.get());
}
