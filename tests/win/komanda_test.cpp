#include "komanda_windows.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include "komstroka/komstroka.h"
#include "osnova/tekst.h"
#include "win/fayly.h"
#include "win/nit.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

// As the child of the inheritance test, this executable only tells whether it
// received the handle named in the variable ("value:event name"), before any
// test runs. A handle of its own may have the same value: only one to the
// parent's event counts.
class СредаНаследования : public ::testing::Environment {
public:
  void SetUp() override {
    const std::string ручка = win::переменная("ZELK_TEST_RUCHKA");
    if (ручка.empty()) return;
    const size_t д = ручка.find(':');
    const HANDLE h = reinterpret_cast<HANDLE>(std::stoull(ручка.substr(0, д)));
    const win::Ручка поИмени(OpenEventW(SYNCHRONIZE, FALSE, win::шир(ручка.substr(д + 1)).c_str()));
    // The parent's event is not set: setting it through the handle shows in
    // the event opened by its name only if both are the same.
    DWORD флаги = 0;
    const bool получил = GetHandleInformation(h, &флаги) && SetEvent(h) && поИмени &&
                         WaitForSingleObject(поИмени.get(), 0) == WAIT_OBJECT_0;
    const std::string ответ = получил ? "наследование: да" : "наследование: нет";
    DWORD n = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ответ.data(), ответ.size(), &n, nullptr);
    ExitProcess(0);
  }
};
[[maybe_unused]] ::testing::Environment *const средаНаследования =
    ::testing::AddGlobalTestEnvironment(new СредаНаследования);

std::string cmd();

// The event that lets the middle process of a job test end.
std::string имяКонца(const std::string &канал) {
  return "Local\\" + канал.substr(канал.rfind('\\') + 1) + "-konec";
}

// As the middle process of the job tests, this executable starts cmd blocked
// on the named pipe, before any test runs: waiting for it, or only starting
// it, and then waits to be killed; or ("оставить") as a plain child of its
// own, as any program starts its helpers, and then ends when the test lets it
// (the event named after the pipe).
class СредаЗадания : public ::testing::Environment {
public:
  void SetUp() override {
    const std::string задание = win::переменная("ZELK_TEST_ZADANIE");
    if (задание.empty()) return;
    const size_t д = задание.find(':');
    const std::string канал = задание.substr(д + 1);
    const Запуск з = команда(cmd(), {"/c", "set /p x=<" + канал});
    // This process only stands between the test and its child until the test
    // kills it: what the start returns is never looked at.
    const std::string как = задание.substr(0, д);
    if (как == "ждать") {
      (void)выполнить(з, true, true);
    } else if (как == "оставить") {
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION пи{};
      std::wstring строка = win::шир(komstroka::ДляЗапуска(з.программа, з.аргументы));
      if (CreateProcessW(win::шир(з.программа).c_str(), строка.data(), nullptr, nullptr, FALSE,
                         CREATE_NO_WINDOW, nullptr, nullptr, &si, &пи))
        const win::Ручка поток(пи.hThread), процесс(пи.hProcess);
      const win::Ручка можно(CreateEventW(nullptr, TRUE, FALSE, win::шир(имяКонца(канал)).c_str()));
      WaitForSingleObject(можно.get(), 60000);
      ExitProcess(0);
    } else {
      (void)запустить(з);
    }
    Sleep(INFINITE);
  }
};
[[maybe_unused]] ::testing::Environment *const средаЗадания =
    ::testing::AddGlobalTestEnvironment(new СредаЗадания);

std::string cmd() {
  return win::соединить(win::системныйКаталог(), "cmd.exe");
}

// Runs fn on its own thread and gives up after the limit, so that a hang
// fails the test instead of stopping the suite.
template <class F> auto вПределах(std::chrono::seconds предел, F fn) {
  using Т = decltype(fn());
  auto обещание = std::make_shared<std::promise<Т>>();
  auto будущее = обещание->get_future();
  if (!win::запуститьНить([обещание, fn] { обещание->set_value(fn()); })) return std::optional<Т>();
  if (будущее.wait_for(предел) != std::future_status::ready) return std::optional<Т>();
  return std::optional<Т>(будущее.get());
}

std::filesystem::path свежийКаталог() {
  wchar_t буфер[MAX_PATH];
  GetTempPathW(MAX_PATH, буфер);
  const auto путь =
      std::filesystem::path(буфер) / (L"zelk-komanda-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(GetTickCount64()));
  std::filesystem::create_directories(путь);
  return путь;
}

TEST(КоманднаяСтрока, СистемаРазбираетОбратноТеЖеАргументы) {
  const std::vector<std::string> аргументы = {"",
                                              "a b",
                                              R"(a\"b)",
                                              R"(a\\"b)",
                                              R"(tail\)",
                                              R"(tail space\\ )",
                                              R"(\\server\share)",
                                              "\"\"",
                                              "строка\nвторая",
                                              "It’s O'Brien",
                                              "x\ty",
                                              R"("quoted")"};
  // Both rules: an ordinary start's whole line, an elevated run's parameters
  // after the program's name.
  for (const std::string &строка : {komstroka::ДляЗапуска("C:\\p.exe", аргументы),
                                    "C:\\p.exe " + komstroka::ДляПрав(аргументы)}) {
    int n = 0;
    const win::Локальная<wchar_t *> разобрано(CommandLineToArgvW(win::шир(строка).c_str(), &n));
    ASSERT_TRUE(разобрано);
    std::vector<std::string> обратно;
    for (int i = 1; i < n; ++i) обратно.push_back(win::узк(разобрано.get()[i]));
    EXPECT_EQ(обратно, аргументы) << строка;
  }
}

TEST(СистемнаяПрограмма, ПолныйПутьВСистемномКаталоге) {
  const std::string сис = win::системныйКаталог();
  const std::pair<const char *, std::string> случаи[] = {
      {"sc", сис + "\\sc.exe"},
      {"ping", сис + "\\ping.exe"},
      {"ipconfig", сис + "\\ipconfig.exe"},
      {"msiexec", сис + "\\msiexec.exe"},
      {"rundll32", сис + "\\rundll32.exe"},
      {"powershell", сис + "\\WindowsPowerShell\\v1.0\\powershell.exe"},
  };
  for (const auto &[имя, путь] : случаи) EXPECT_EQ(системнаяПрограмма(имя), путь) << имя;
  EXPECT_TRUE(osnova::РавныБезРегистра(сис.substr(1), ":\\windows\\system32")) << сис;
}

struct СлучайСтроки {
  std::vector<std::string> аргументы;
  std::string ожидается;
};

TEST(СтрокаКоманды, ВыводОбрезанИлиОшибка) {
  const std::string сто(100, 'x');
  const СлучайСтроки случаи[] = {
      {{"/c", "echo    hello world   "}, "hello world"},
      // A failed program that printed something returns what it printed.
      {{"/c", "echo failed& exit /b 3"}, "failed"},
      {{"/c", "echo out& echo err 1>&2"}, "out\r\nerr"},
      {{"/c", "exit 5"}, "не выполнилось: программа " + cmd() + " завершилась с кодом 5"},
      {{"/c", "echo " + std::string(400, 'y')}, std::string(400, 'y')},
      {{"/c", "echo " + std::string(401, 'z')}, std::string(400, 'z') + "…"},
      {{"/c", "echo " + сто + сто + " " + сто + сто + " " + сто},
       сто + сто + " " + сто + сто.substr(0, 99) + "…"},
  };
  for (const auto &с : случаи) EXPECT_EQ(строкаКоманды(cmd(), с.аргументы), с.ожидается);
}

TEST(СтрокаКоманды, НетТакойПрограммы) {
  const std::string нет = win::соединить(win::системныйКаталог(), "нет-такой-программы.exe");
  const std::string текст = строкаКоманды(нет, {"a"});
  EXPECT_TRUE(osnova::НачинаетсяС(текст, "не выполнилось: запуск " + нет + ": ")) << текст;
  EXPECT_GT(текст.size(), ("не выполнилось: запуск " + нет + ": ").size());
}

TEST(Выполнить, КодВыходаБезВывода) {
  const auto итог = выполнить(команда(cmd(), {"/c", "echo hidden& exit 7"}), true, false);
  ASSERT_TRUE(итог) << итог.error().Текст();
  EXPECT_EQ(итог->кодВыхода, 7u);
  EXPECT_EQ(итог->вывод, "");
}

TEST(Выполнить, НеЗапустиласьЭтоОшибка) {
  const auto итог = выполнить(команда("C:\\нет\\такой.exe", {}), true, true);
  ASSERT_FALSE(итог);
  EXPECT_TRUE(osnova::НачинаетсяС(итог.error().Текст(), "запуск C:\\нет\\такой.exe: "))
      << итог.error().Текст();
}

TEST(Выполнить, БольшойВыводНеЗастревает) {
  const auto каталог = свежийКаталог();
  const auto файл = каталог / L"большой.txt";
  std::string содержимое;
  for (int i = 0; содержимое.size() < 200 * 1024; ++i)
    содержимое += "строка " + std::to_string(i) + "\r\n";
  std::ofstream(файл, std::ios::binary) << содержимое;

  const std::string путь = win::узк(файл.wstring());
  const auto итог = вПределах(std::chrono::seconds(60), [&] {
    return выполнить(команда(cmd(), {"/c", "type " + путь + " & type " + путь + " 1>&2"}), true,
                     true);
  });
  ASSERT_TRUE(итог) << "the start did not end within a minute";
  ASSERT_TRUE(*итог) << итог->error().Текст();
  EXPECT_EQ((*итог)->кодВыхода, 0u);
  EXPECT_EQ((*итог)->вывод, содержимое + содержимое);
  EXPECT_TRUE(win::удалитьДерево(win::узк(каталог.wstring())));
}

TEST(Выполнить, РебёнокПолучаетТолькоСвоиРучки) {
  SECURITY_ATTRIBUTES наследуемая{sizeof наследуемая, nullptr, TRUE};
  const std::wstring имя = L"zelk-test-ruchka-" + std::to_wstring(GetCurrentProcessId());
  win::Ручка событие(CreateEventW(&наследуемая, TRUE, FALSE, имя.c_str()));
  ASSERT_TRUE(событие);
  const std::wstring значение =
      std::to_wstring(reinterpret_cast<uintptr_t>(событие.get())) + L":" + имя;
  SetEnvironmentVariableW(L"ZELK_TEST_RUCHKA", значение.c_str());
  const auto итог = выполнить(команда(win::свойПуть(), {}), true, true);
  SetEnvironmentVariableW(L"ZELK_TEST_RUCHKA", nullptr);
  ASSERT_TRUE(итог) << итог.error().Текст();
  EXPECT_TRUE(итог->вывод.ends_with("наследование: нет")) << итог->вывод;
}

TEST(Запустить, НеЖдётКонца) {
  const auto каталог = свежийКаталог();
  const auto файлМетки = каталог / L"метка.txt";
  const std::string метка = win::узк(файлМетки.wstring());
  const std::string имяКанала =
      "\\\\.\\pipe\\zelk-komanda-" + std::to_string(GetCurrentProcessId());
  // The child stays blocked on this pipe until the test writes to it.
  win::Файл канал(CreateNamedPipeW(win::шир(имяКанала).c_str(), PIPE_ACCESS_OUTBOUND,
                                   PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  ASSERT_TRUE(канал);
  const auto итог = вПределах(std::chrono::seconds(20), [&] {
    return запустить(
        команда(cmd(), {"/c", "set /p x=<" + имяКанала + " & echo started> " + метка}));
  });
  ASSERT_TRUE(итог) << "the start waited for the program";
  ASSERT_TRUE(*итог) << итог->error().Текст();
  ConnectNamedPipe(канал.get(), nullptr);
  DWORD записано = 0;
  WriteFile(канал.get(), "go\r\n", 4, &записано, nullptr);

  bool есть = false;
  for (int i = 0; i < 200 && !есть; ++i) {
    std::ifstream ф(файлМетки);
    std::string строка;
    есть = std::getline(ф, строка) && строка.starts_with("started");
    if (!есть) Sleep(50);
  }
  EXPECT_TRUE(есть);
  EXPECT_TRUE(win::удалитьДерево(win::узк(каталог.wstring())));
}

// A killed program takes the programs it waits for along (they would hang on
// for minutes otherwise), while a program it only started lives on.
TEST(Задание, ЖдавшийУбитДетиУходятСНим) {
  const struct {
    const char *как;
    bool переживёт;
  } случаи[] = {{"ждать", false}, {"не-ждать", true}};
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.как);
    const std::string имяКанала =
        "\\\\.\\pipe\\zelk-zadanie-" + std::to_string(GetCurrentProcessId()) + "-" + с.как;
    win::Файл канал(CreateNamedPipeW(win::шир(имяКанала).c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(канал);
    SetEnvironmentVariableW(L"ZELK_TEST_ZADANIE",
                            win::шир(std::string(с.как) + ":" + имяКанала).c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION пи{};
    std::wstring строка = win::шир(komstroka::ДляЗапуска(win::свойПуть(), {}));
    const BOOL начат = CreateProcessW(win::шир(win::свойПуть()).c_str(), строка.data(), nullptr,
                                      nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &пи);
    SetEnvironmentVariableW(L"ZELK_TEST_ZADANIE", nullptr);
    ASSERT_TRUE(начат);
    win::Ручка средний(пи.hProcess), поток(пи.hThread);

    // The grandchild is there once it holds our pipe.
    const HANDLE ручкаКанала = канал.get();
    const auto подключился = вПределах(std::chrono::seconds(30), [ручкаКанала] {
      return ConnectNamedPipe(ручкаКанала, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    });
    ASSERT_TRUE(подключился && *подключился) << "the grandchild never opened the pipe";
    ULONG pid = 0;
    ASSERT_TRUE(GetNamedPipeClientProcessId(канал.get(), &pid));
    win::Ручка внук(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(внук);

    TerminateProcess(средний.get(), 9);
    ASSERT_EQ(WaitForSingleObject(средний.get(), 10000), WAIT_OBJECT_0);
    const DWORD ждал = WaitForSingleObject(внук.get(), с.переживёт ? 1500 : 10000);
    EXPECT_EQ(ждал, с.переживёт ? static_cast<DWORD>(WAIT_TIMEOUT) : WAIT_OBJECT_0);
    TerminateProcess(внук.get(), 0);
  }
}

// A run keeps its own deadline: a program that hangs is ended with what it
// started, and the run says so; one that ends leaves nothing it started
// running behind it. The deadline leaves Wine time to make both programs,
// so that the one started last is there when it comes.
TEST(Задание, ПрогонЗаканчиваетсяСоВсемЧтоНачал) {
  const struct {
    const char *как;
    std::chrono::milliseconds предел;
    bool вСрок;
  } случаи[] = {{"ждать", std::chrono::seconds(10), false},
                {"оставить", std::chrono::minutes(2), true}};
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.как);
    const std::string имяКанала =
        "\\\\.\\pipe\\zelk-progon-" + std::to_string(GetCurrentProcessId()) + "-" + с.как;
    win::Файл канал(CreateNamedPipeW(win::шир(имяКанала).c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(канал);
    const win::Ручка конец(
        CreateEventW(nullptr, TRUE, FALSE, win::шир(имяКонца(имяКанала)).c_str()));
    ASSERT_TRUE(конец);
    SetEnvironmentVariableW(L"ZELK_TEST_ZADANIE",
                            win::шир(std::string(с.как) + ":" + имяКанала).c_str());
    Запуск з = команда(win::свойПуть(), {});
    з.предел = с.предел;
    auto итог = std::make_shared<std::promise<Итог<РезультатЗапуска>>>();
    auto будущее = итог->get_future();
    ASSERT_TRUE(win::запуститьНить([итог, з] { итог->set_value(выполнить(з, true, true)); }));

    const HANDLE ручкаКанала = канал.get();
    const auto подключился = вПределах(std::chrono::seconds(30), [ручкаКанала] {
      return ConnectNamedPipe(ручкаКанала, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    });
    SetEnvironmentVariableW(L"ZELK_TEST_ZADANIE", nullptr);
    ASSERT_TRUE(подключился && *подключился) << "the grandchild never opened the pipe";
    ULONG pid = 0;
    ASSERT_TRUE(GetNamedPipeClientProcessId(канал.get(), &pid));
    win::Ручка внук(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    ASSERT_TRUE(внук);
    SetEvent(конец.get());

    ASSERT_EQ(будущее.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the run outlived its deadline";
    const auto прогон = будущее.get();
    if (с.вСрок) {
      ASSERT_TRUE(прогон) << прогон.error().Текст();
      EXPECT_EQ(прогон->кодВыхода, 0u);
    } else {
      ASSERT_FALSE(прогон);
      EXPECT_EQ(прогон.error().Текст(), "программа " + win::свойПуть() + " не закончилась за 10 с");
    }
    const DWORD ждал = WaitForSingleObject(внук.get(), 10000);
    EXPECT_EQ(ждал, WAIT_OBJECT_0) << "what the run started outlived it";
    if (ждал != WAIT_OBJECT_0) TerminateProcess(внук.get(), 0);
  }
}

} // namespace
