// Tunnel service control against Wine's real service manager and the
// WireGuard stand-in installed in the test prefix.
#include "tunnel.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "komanda_windows.h"
#include "osnova/tekst.h"
#include "podklyuchenie.h"
#include "store.h"
#include "vremenno.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr wchar_t ключRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char копияКонфигурации[] = "C:\\zelk-zapisi\\wireguard\\zelk.conf";

using win::Служба;

// The service's state; 0 when there is no such service.
DWORD состояние(const wchar_t *имя = L"WireGuardTunnel$zelk") {
  // A failed open or query reads as 0 as well. No real state collides with that value, since the
  // lowest one, SERVICE_STOPPED, is 1.
  Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  Служба с(OpenServiceW(менеджер.get(), имя, SERVICE_QUERY_STATUS));
  if (!с) return 0;
  SERVICE_STATUS_PROCESS сп{};
  DWORD n = 0;
  if (!QueryServiceStatusEx(с.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE *>(&сп),
                            sizeof сп, &n))
    return 0;
  return сп.dwCurrentState;
}

bool дождаться(const std::function<bool()> &условие) {
  // 150 polls 100 ms apart give about 15 seconds, plus the time the condition itself takes. The
  // check after the loop catches a change that came during the last sleep.
  for (int i = 0; i < 150; ++i) {
    if (условие()) return true;
    Sleep(100);
  }
  return условие();
}

// Stops and deletes the service through the manager itself, not through
// the code under test.
void убратьСлужбу(const wchar_t *имя = L"WireGuardTunnel$zelk") {
  {
    // The inner block ends before the final wait on purpose: a service marked for deletion stays
    // in the manager's database until its last handle is closed, so waiting with these handles
    // open would run into the time limit.
    Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    Служба с(OpenServiceW(менеджер.get(), имя, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!с) return;
    SERVICE_STATUS ст{};
    // The result is not needed: a service that is already stopped refuses the control, and the
    // wait below then ends on its first check.
    ControlService(с.get(), SERVICE_CONTROL_STOP, &ст);
    дождаться([&] { return состояние(имя) == SERVICE_STOPPED; });
    DeleteService(с.get());
  }
  дождаться([&] { return состояние(имя) == 0; });
}

// What the function printed through вывести.
std::string напечатанное(const std::function<void()> &fn) {
  ВременныйКаталог к;
  const std::string путь = к.путь() + "\\вывод.txt";
  std::string текст;
  {
    // The block closes the file before it is read back. If it can't be created, the message is
    // returned as the printed text, so the caller's comparison fails with the reason in view.
    win::Файл файл(CreateFileW(win::шир(путь).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               CREATE_ALWAYS, 0, nullptr));
    if (!файл) return "файл вывода не создан";
    const HANDLE было = GetStdHandle(STD_OUTPUT_HANDLE);
    // This swaps the process's handle, so it catches writers that ask GetStdHandle after this
    // point; text sent through an already opened C stdout would not land in the file.
    SetStdHandle(STD_OUTPUT_HANDLE, файл.get());
    fn();
    SetStdHandle(STD_OUTPUT_HANDLE, было);
  }
  return прочестьФайл(путь);
}

// The journal lines written since the last call, without their time.
std::vector<std::string> строкиЖурнала() {
  std::vector<std::string> строки;
  // The time prefix has a fixed width of 21 characters. A shorter line would make substr throw, so
  // a change of the journal's format has to be followed here.
  for (const std::string &с : забратьОблако()) строки.push_back(с.substr(21));
  return строки;
}

// The WireGuard calls recorded by the stand-in, one JSON line each.
std::vector<std::string> вызовыWireGuard(const std::string &записи) {
  std::vector<std::string> строки;
  std::istringstream поток(прочестьФайл(записи + "\\wireguard.jsonl"));
  for (std::string с; std::getline(поток, с);) строки.push_back(с);
  return строки;
}

// Tunnel tests of two test runs in one prefix would share the one service:
// they take turns.
class Туннель : public ::testing::Test {
protected:
  void SetUp() override {
    // Created without ownership: the wait below takes it, which works alike whether this run made
    // the mutex or opened one that another run holds.
    очередь_.сбросить(CreateMutexW(nullptr, FALSE, L"zelk-test-tunnel"));
    ASSERT_TRUE(очередь_);
    // Up to ten minutes (600000 ms) for the other run to finish. WAIT_ABANDONED also hands over
    // ownership: the earlier holder ended without releasing, and the service it may have left is
    // removed just below.
    const DWORD ждал = WaitForSingleObject(очередь_.get(), 600000);
    ASSERT_TRUE(ждал == WAIT_OBJECT_0 || ждал == WAIT_ABANDONED);
    владею_ = true;
    убратьСлужбу();
    wg_ = wireguardExe();
    ASSERT_FALSE(wg_.empty()) << "the prefix has no WireGuard stand-in";
    // Drops journal lines left by earlier tests in this process.
    забратьОблако();
  }
  void TearDown() override {
    // The service goes while the mutex is still held, otherwise the next run could meet it halfway
    // through its removal. TearDown also runs after a fatal failure in SetUp, so the mutex is
    // released only if it was really obtained.
    убратьСлужбу();
    if (владею_) ReleaseMutex(очередь_.get());
  }

  // Installs a configuration through the stand-in, as WireGuard would.
  void поставить(const std::string &текст) {
    // WireGuard names the service after the file: zelk.conf gives WireGuardTunnel$zelk, the name
    // the helpers above look for.
    const std::string путь = конфигурации_.путь() + "\\zelk.conf";
    { std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << текст; }
    const auto итог = выполнить(команда(wg_, {"/installtunnelservice", путь}), true, true);
    // A fatal assertion leaves just this helper, not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(итог) << итог.error().Текст();
    ASSERT_EQ(итог->кодВыхода, 0u) << итог->вывод;
  }

  win::Ручка очередь_;
  // Set once the wait has succeeded; ReleaseMutex is valid only for the owning thread.
  bool владею_ = false;
  std::string wg_;
  // As a member it outlives TearDown, so the configuration file is still there while its service
  // is being removed.
  ВременныйКаталог конфигурации_;
};

// Takes one service through running, stopped and gone and asks the same probes at each stage. The
// stopped stage tells them apart: службаЕсть stays true while both running probes turn false.
TEST_F(Туннель, СостояниеРаботаетОстановленаНет) {
  const std::string текст = "[Interface]\n# тест\nPrivateKey = "
                            "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nAddress = 10.0.0.2/32\n";
  поставить(текст);
  EXPECT_EQ(прочестьФайл(копияКонфигурации), текст);
  ASSERT_EQ(состояние(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(туннельРаботает());
  EXPECT_TRUE(туннельРаботаетБыстро());
  EXPECT_TRUE(службаЕсть());
  EXPECT_EQ(напечатанное(состояниеТуннеля), "Туннель: работает\n");

  const auto стоп =
      выполнить(команда(системнаяПрограмма("sc"), {"stop", "WireGuardTunnel$zelk"}), true, true);
  ASSERT_TRUE(стоп);
  // sc returns once the stop request is accepted, not when the service has stopped, so the state
  // has to be awaited.
  ASSERT_TRUE(дождаться([] { return состояние() == SERVICE_STOPPED; }));
  EXPECT_FALSE(туннельРаботает());
  EXPECT_FALSE(туннельРаботаетБыстро());
  EXPECT_TRUE(службаЕсть());
  EXPECT_EQ(напечатанное(состояниеТуннеля), "Туннель: служба есть, но не запущена\n");

  убратьСлужбу();
  EXPECT_FALSE(туннельРаботает());
  EXPECT_FALSE(туннельРаботаетБыстро());
  EXPECT_FALSE(службаЕсть());
  EXPECT_EQ(напечатанное(состояниеТуннеля), "Туннель: не поднят\n");
}

// The service's condition before the removal is tried.
enum class До { Работает, Остановлена, Нет };

TEST_F(Туннель, ОпуститьСнимаетСлужбуТолькоКогдаОнаЕсть) {
  const struct {
    const char *что;
    До до;
    bool естьWireGuard;
    bool вызовWireGuard; // the removal ran
    DWORD после;         // the service's state afterwards, 0: gone
  } случаи[] = {
      {"работает", До::Работает, true, true, 0},
      {"остановлена", До::Остановлена, true, true, 0},
      // Nothing but the service query runs.
      {"нет службы", До::Нет, true, false, 0},
      {"нет WireGuard", До::Работает, false, false, SERVICE_RUNNING},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    // Rows share one service name, so each starts by clearing what the row before left; the last
    // row, for one, leaves the service running.
    убратьСлужбу();
    if (с.до != До::Нет) поставить("[Interface]\n");
    if (с.до == До::Остановлена) {
      ASSERT_TRUE(выполнить(команда(системнаяПрограмма("sc"), {"stop", "WireGuardTunnel$zelk"}),
                            true, true));
      ASSERT_TRUE(дождаться([] { return состояние() == SERVICE_STOPPED; }));
    }
    // A new record directory per row makes the call list start empty. The other two stay empty and
    // serve as program folders without WireGuard.
    ВременныйКаталог записи, пусто1, пусто2;
    {
      Переменная п("ZELK_ZAPISI", записи.путь());
      // Optional, so that the folders are redirected just in the row without WireGuard. Both are
      // needed because wireguardExe falls back from one to the other.
      std::optional<ДругаяПапка> pf, pf86;
      if (!с.естьWireGuard) {
        pf.emplace(win::Папка::Программы, пусто1.путь());
        pf86.emplace(win::Папка::Программы32, пусто2.путь());
      }
      опустить();
    }
    EXPECT_EQ(состояние(), с.после);
    // The recorded line is compared whole: the removal takes the tunnel's name, "zelk", not the
    // service's name or the configuration's path.
    const std::vector<std::string> ожидается =
        с.вызовWireGuard
            ? std::vector<std::string>{R"({"args":["/uninstalltunnelservice","zelk"]})"}
            : std::vector<std::string>{};
    EXPECT_EQ(вызовыWireGuard(записи.путь()), ожидается);
    // In this table после is either 0 or SERVICE_RUNNING, so any non-zero value can stand for a
    // running tunnel.
    EXPECT_EQ(напечатанное(состояниеТуннеля),
              с.после ? "Туннель: работает\n" : "Туннель: не поднят\n");
    EXPECT_EQ(службаЕсть(), с.после != 0);
  }
}

TEST_F(Туннель, ОпуститьМолчитОНеудаче) {
  поставить("[Interface]\n");
  ВременныйКаталог записи;
  Переменная п("ZELK_ZAPISI", записи.путь());
  {
    std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\wireguard-uninstall.exit")))
        << "1";
  }
  {
    std::ofstream(std::filesystem::path(win::шир(записи.путь() + "\\wireguard-uninstall.out")))
        << "Error: The service cannot accept control messages at this time.\r\n";
  }
  // The refusal leaves no printed text and the service running. The single recorded call shows
  // that the removal was tried, and tried once, rather than skipped or repeated.
  const std::string вывод = напечатанное(опустить);
  EXPECT_EQ(вывод, "");
  EXPECT_EQ(состояние(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(вызовыWireGuard(записи.путь()).size(), 1u);
  // The stand-in fails once only: the next removal goes through.
  опустить();
  EXPECT_EQ(состояние(), 0u);
}

// The first folder wins when both hold the program, and the second is used when the first does
// not. A directory named wireguard.exe doesn't count as the program: {Каталог, Файл} gives вБ and
// {Каталог, Нет} gives an empty path.
TEST(WireGuardExe, СначалаProgramFilesПотомX86) {
  ВременныйКаталог а, б;
  const std::string вА = а.путь() + "\\WireGuard\\wireguard.exe";
  const std::string вБ = б.путь() + "\\WireGuard\\wireguard.exe";
  enum Что { Нет, Файл, Каталог };
  const struct {
    // What lies at вА and at вБ in this row.
    Что а, б;
    std::string ожидается;
  } случаи[] = {
      {Файл, Файл, вА}, {Нет, Файл, вБ},     {Файл, Нет, вА},
      {Нет, Нет, ""},   {Каталог, Файл, вБ}, {Каталог, Нет, ""},
  };
  ДругаяПапка pf(win::Папка::Программы, а.путь());
  ДругаяПапка pf86(win::Папка::Программы32, б.путь());
  for (const auto &с : случаи) {
    for (const auto &[путь, что] : {std::pair{вА, с.а}, std::pair{вБ, с.б}}) {
      // The previous row may have left a file or a directory here. The call must also succeed when
      // there is nothing to delete, as in the first row.
      ASSERT_TRUE(win::удалитьДерево(путь));
      std::filesystem::create_directories(std::filesystem::path(win::шир(win::каталогПути(путь))));
      if (что == Файл) std::ofstream(std::filesystem::path(win::шир(путь))) << "MZ";
      if (что == Каталог)
        std::filesystem::create_directories(std::filesystem::path(win::шир(путь)));
    }
    // The unscoped enum prints as a number, so a failure marked "2 1" means a directory in the
    // first folder and a file in the second.
    EXPECT_EQ(wireguardExe(), с.ожидается) << с.а << " " << с.б;
  }
}

TEST(НужныПрава, ВыводИОшибкаВместе) {
  // Escapes keep these bytes as they are whatever encoding the source is saved in. The row using
  // them expects a match without the caller converting the text first.
  const std::string отказано866 =
      "\x8E\xE2\xAA\xA0\xA7\xA0\xAD\xAE \xA2 \xA4\xAE\xE1\xE2\xE3\xAF\xA5.";
  // Either part is enough by itself: one row has the refusal in the output with no error at all,
  // another has it in the error with empty output.
  const struct {
    std::string вывод;
    std::optional<Ошибка> ошибка;
    bool нужны;
  } случаи[] = {
      {"Error: Access is denied.\r\n", Ошибка("программа wireguard.exe завершилась с кодом 1"),
       true},
      {"", Ошибка("запуск wireguard.exe: Отказано в доступе."), true},
      {"Требуются права администратора", std::nullopt, true},
      {отказано866, Ошибка("программа wireguard.exe завершилась с кодом 1"), true},
      {"Error: Tunnel service WireGuardTunnel$zelk does not exist",
       Ошибка("программа wireguard.exe завершилась с кодом 1"), false},
      {"", std::nullopt, false},
      // Output and error are joined with a blank, not glued into one word.
      {"отка", Ошибка("зано"), false},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(нужныПрава(с.вывод, с.ошибка), с.нужны)
        << с.вывод << " / " << (с.ошибка ? с.ошибка->Текст() : "");
}

// A copy of the stand-in under another name, waiting as WireGuard's manager.
class Процесс {
public:
  // Copies the program, starts the copy and waits until it reports ready. A constructor can't
  // return a failure, so pid() stays or becomes 0, and tests assert on that before going on.
  Процесс(const std::string &программа, const std::string &каталог, const std::string &имя) {
    путь_ = каталог + "\\" + имя;
    CopyFileW(win::шир(программа).c_str(), win::шир(путь_).c_str(), FALSE);
    std::wstring строка = L"\"" + win::шир(путь_) + L"\" /managerwait";
    процесс_ = запуститьСкрыто(строка, &pid_);
    if (!процесс_) return;
    // Ended during its start-up, a console process leaves Wine's console host
    // behind, holding the test runner's output open.
    const std::wstring событие = L"zelk-wireguard-manager-" + std::to_wstring(pid_);
    // The process id in the name keeps several copies apart. CreateEventW opens the event if it
    // already exists, so either side may come first, and being manual-reset it keeps a signal set
    // before the wait begins.
    win::Ручка готов(CreateEventW(nullptr, TRUE, FALSE, событие.c_str()));
    if (!готов || WaitForSingleObject(готов.get(), 20000) != WAIT_OBJECT_0) pid_ = 0;
  }
  ~Процесс() {
    // A zero wait that times out means the process is still running. Termination is asynchronous,
    // so the second wait lets the process go before the temporary directory holding its executable
    // is removed.
    if (процесс_ && WaitForSingleObject(процесс_.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(процесс_.get(), 1);
      WaitForSingleObject(процесс_.get(), 5000);
    }
  }
  std::uint32_t pid() const { return pid_; }
  // The exit status once it ended within the limit.
  std::optional<DWORD> конец(DWORD мс) const {
    // With a limit of 0 this is a plain question, and an empty result means the process is still
    // running.
    if (WaitForSingleObject(процесс_.get(), мс) != WAIT_OBJECT_0) return std::nullopt;
    DWORD код = 0;
    GetExitCodeProcess(процесс_.get(), &код);
    return код;
  }

private:
  std::string путь_;
  win::Ручка процесс_;
  DWORD pid_ = 0;
};

std::optional<std::string> значениеRun(const wchar_t *имя) {
  wchar_t данные[2048];
  // In bytes, as the registry functions count: 2048 characters of two bytes each make 4096.
  DWORD размер = sizeof данные;
  // A missing value, one of another type and one too long for the buffer all come back as nothing.
  // RegGetValueW supplies a terminator if the stored string lacks one, so данные can be read as a
  // C string.
  if (RegGetValueW(HKEY_CURRENT_USER, ключRun, имя, RRF_RT_REG_SZ, nullptr, данные, &размер) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return win::узк(данные);
}

void задатьRun(const wchar_t *имя, const std::wstring &значение) {
  // The size is in bytes and includes the terminator: the 9 characters of C:\wg.exe give (9 + 1) *
  // 2 = 20.
  RegSetKeyValueW(HKEY_CURRENT_USER, ключRun, имя, REG_SZ, значение.c_str(),
                  static_cast<DWORD>((значение.size() + 1) * sizeof(wchar_t)));
}

void удалитьRun(const wchar_t *имя) {
  RegDeleteKeyValueW(HKEY_CURRENT_USER, ключRun, имя);
}

TEST_F(Туннель, СпрятатьМенеджерЗакрываетЕгоПроцессыИАвтозапуск) {
  // The tunnel's own service process must survive the closing.
  поставить("[Interface]\n");
  // Separate directories, because wireguard.exe and WireGuard.EXE differ only in case and would be
  // one file in the same directory.
  ВременныйКаталог к1, к2, к3;
  Процесс мал(wg_, к1.путь(), "wireguard.exe");
  Процесс вел(wg_, к2.путь(), "WireGuard.EXE");
  // Begins like the manager's name but is a different program, so a match by prefix would wrongly
  // close it.
  Процесс чужой(wg_, к3.путь(), "wireguard-not.exe");
  ASSERT_NE(мал.pid(), 0u);
  ASSERT_NE(вел.pid(), 0u);
  ASSERT_NE(чужой.pid(), 0u);
  const std::wstring значение = L"\"" + win::шир(wg_) + L"\"";
  задатьRun(L"WireGuard", значение);
  // A neighbouring value, to show that just the WireGuard entry is removed and not the key's other
  // contents.
  задатьRun(L"ZelkTestSosed", L"C:\\sosed.exe");

  const auto список = окнаМенеджера();
  ASSERT_TRUE(список) << список.error().Текст();
  // Membership is checked instead of equality, since the list may hold processes this test did not
  // start.
  const std::set<std::uint32_t> найдены(список->begin(), список->end());
  EXPECT_TRUE(найдены.contains(мал.pid()));
  EXPECT_TRUE(найдены.contains(вел.pid()));
  EXPECT_FALSE(найдены.contains(чужой.pid()));

  строкиЖурнала();
  спрятатьМенеджер();
  // Status 0 tells the closing under test from the destructor's TerminateProcess, which would
  // leave 1.
  EXPECT_EQ(мал.конец(10000), std::optional<DWORD>(0));
  EXPECT_EQ(вел.конец(10000), std::optional<DWORD>(0));
  // Asked after both managers have ended, so a closing meant for this process too has had time to
  // show.
  EXPECT_EQ(чужой.конец(0), std::nullopt);
  EXPECT_EQ(значениеRun(L"WireGuard"), std::nullopt);
  EXPECT_EQ(значениеRun(L"ZelkTestSosed"), std::optional<std::string>("C:\\sosed.exe"));
  EXPECT_EQ(состояние(), static_cast<DWORD>(SERVICE_RUNNING));

  const auto строки = строкиЖурнала();
  // The lines are counted wherever they stand, as the order of closing is not fixed; exactly one
  // per process is expected.
  for (const std::uint32_t pid : {мал.pid(), вел.pid()}) {
    const std::string строка = "менеджер WireGuard " + std::to_string(pid) + " спрятан: err=<nil>";
    EXPECT_EQ(std::count(строки.begin(), строки.end(), строка), 1) << строка;
  }
  for (const std::string &с : строки)
    EXPECT_FALSE(osnova::Содержит(с, std::to_string(чужой.pid()))) << с;
  удалитьRun(L"ZelkTestSosed");
}

TEST_F(Туннель, СпрятатьМенеджерБезПроцессовНичегоНеТрогает) {
  const auto список = окнаМенеджера();
  ASSERT_TRUE(список) << список.error().Текст();
  // Precondition: with a manager running, the Run value would rightly be removed and the check
  // below would fail for an outside reason.
  ASSERT_TRUE(список->empty()) << "a wireguard.exe of another test is still running";
  задатьRun(L"WireGuard", L"C:\\wg.exe");
  строкиЖурнала();
  спрятатьМенеджер();
  // The autostart entry goes together with a closed manager; when no process was found it stays,
  // and nothing is journaled.
  EXPECT_EQ(значениеRun(L"WireGuard"), std::optional<std::string>("C:\\wg.exe"));
  EXPECT_EQ(строкиЖурнала(), std::vector<std::string>{});
  удалитьRun(L"WireGuard");
}

// A privileged run (the service, an elevated sub-command) closes no manager and
// leaves the Run key alone: as LocalSystem that key is the .DEFAULT user's.
TEST_F(Туннель, СпрятатьМенеджерНеВРолиСПравами) {
  ВременныйКаталог к;
  Процесс менеджер(wg_, к.путь(), "wireguard.exe");
  ASSERT_NE(менеджер.pid(), 0u);
  задатьRun(L"WireGuard", L"C:\\wg.exe");
  строкиЖурнала();
  // The flag is shared by the whole process, so it is put back right after this one call; the
  // second call below depends on it being false.
  protsess::сПравами = true;
  спрятатьМенеджер();
  protsess::сПравами = false;
  // Waits the full half second, so a closing that takes effect late would still be noticed.
  EXPECT_EQ(менеджер.конец(500), std::nullopt) << "the manager was ended";
  EXPECT_EQ(значениеRun(L"WireGuard"), std::optional<std::string>("C:\\wg.exe"));
  EXPECT_EQ(строкиЖурнала(), std::vector<std::string>{});
  // The same process in the user's own run goes.
  спрятатьМенеджер();
  EXPECT_EQ(менеджер.конец(10000), std::optional<DWORD>(0));
  EXPECT_EQ(значениеRun(L"WireGuard"), std::nullopt);
}

// Under Wine every process but the services' shares one session, so the
// session rule is shown as the rule: only a user's own run, never session 0.
TEST(МенеджерWireGuard, КогдаЗакрывать) {
  // Closing needs all three conditions at once: no privileges, not the system account, and a
  // session other than 0. Breaking one is enough to refuse.
  const struct {
    bool сПравами, система;
    std::uint32_t сеанс;
    bool закрывать;
  } случаи[] = {
      {false, false, 1, true}, {false, false, 2, true},  {true, false, 1, false},
      {false, true, 1, false}, {false, false, 0, false}, {true, true, 0, false},
  };
  for (const auto &с : случаи)
    EXPECT_EQ(менеджерЗакрывать(с.сПравами, с.система, с.сеанс), с.закрывать)
        << с.сПравами << с.система << с.сеанс;
}

TEST_F(Туннель, ПомощникРаботаетИУстановлен) {
  const wchar_t имя[] = L"ZELKPomoshchnik";
  // The fixture cleans up just the tunnel's service, so this second one is removed by the test
  // itself, before and after.
  убратьСлужбу(имя);
  EXPECT_FALSE(помощникУстановлен());
  EXPECT_FALSE(помощникРаботает());
  {
    // Any service body will do: the stand-in's tunnel service.
    const std::wstring команда = L"\"" + win::шир(wg_) + L"\" /tunnelservice \"" +
                                 win::шир(конфигурации_.путь()) + L"\\pomoshchnik-test.conf\"";
    {
      std::ofstream(
          std::filesystem::path(win::шир(конфигурации_.путь() + "\\pomoshchnik-test.conf")))
          << "[Interface]\n";
    }
    // These handles must be closed by the end of the block: the removal that follows waits for the
    // service to vanish, which open handles would prevent.
    Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    // Demand start leaves the new service stopped, which gives the stage where it is installed but
    // not running.
    Служба с(CreateServiceW(менеджер.get(), имя, имя, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                            SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, команда.c_str(), nullptr,
                            nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(с);
    EXPECT_TRUE(помощникУстановлен());
    EXPECT_FALSE(помощникРаботает());
    ASSERT_TRUE(StartServiceW(с.get(), 0, nullptr));
    ASSERT_TRUE(дождаться([&] { return состояние(имя) == SERVICE_RUNNING; }));
    EXPECT_TRUE(помощникУстановлен());
    EXPECT_TRUE(помощникРаботает());
    // The tunnel's probes look at the tunnel's service only.
    EXPECT_FALSE(службаЕсть());
  }
  убратьСлужбу(имя);
  EXPECT_FALSE(помощникУстановлен());
}

// The tray start raises the wanted tunnel again by starting its service.
TEST_F(Туннель, АвтоподъёмПриСтарте) {
  ВременныйКаталог дом, записи;
  Переменная appdata("APPDATA", дом.путь()), zapisi("ZELK_ZAPISI", записи.путь());
  // Reads the file anew at each use. Records pile up over the three calls, so the final check
  // looks for a text different from the first one.
  const auto уведомления = [&] { return прочестьФайл(записи.путь() + "\\powershell.jsonl"); };
  State s;
  s.ActiveUsi = 5;
  ASSERT_TRUE(saveState(s));

  автоподнятьПриСтарте(); // no service yet
  EXPECT_NE(уведомления().find("Туннель выключен. Нажмите «Подключить» в значке у часов."),
            std::string::npos);

  поставить("[Interface]\n");
  строкаКоманды(системнаяПрограмма("sc"), {"stop", службаТуннеля});
  // At most 50 polls of 100 ms, about five seconds. The assertion after it matters: with the
  // tunnel still up, the checks on raising it would prove nothing.
  for (int i = 0; i < 50 && туннельРаботает(); ++i) Sleep(100);
  ASSERT_FALSE(туннельРаботает());

  // The start function takes no arguments, so the user's wish reaches it through the saved state
  // and has to be written before the call.
  s.ЗадатьХочетПодключение(false);
  ASSERT_TRUE(saveState(s));
  автоподнятьПриСтарте();
  EXPECT_FALSE(туннельРаботает()) << "the user wanted to stay disconnected";

  s.ЗадатьХочетПодключение(true);
  ASSERT_TRUE(saveState(s));
  автоподнятьПриСтарте();
  EXPECT_TRUE(туннельРаботает());
  EXPECT_NE(уведомления().find("Подключение восстановлено."), std::string::npos);
}

} // namespace
