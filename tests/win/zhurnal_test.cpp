#include "zhurnal.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "ssylki_linux.h"
#include "vremenno.h"
#include "osnova/tekst.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"

namespace {

struct СлучайНарезки {
  std::vector<size_t> длины;
  std::vector<size_t> вПакетах;
};

TEST(Облако, Нарезка) {
  const СлучайНарезки случаи[] = {
      {{2000, 2000, 2000}, {1, 1, 1}},
      {std::vector<size_t>(10, 300), {10}},
      {std::vector<size_t>(12, 300), {11, 1}},
      {{5000}, {1}},
      {{10, 5000, 10}, {1, 1, 1}},
      {{3499}, {1}},
      {{3499, 1}, {1, 1}},
      {{3498, 0}, {2}},
      {{}, {}},
  };
  for (const auto &с : случаи) {
    std::vector<std::string> строки;
    for (size_t n : с.длины) строки.emplace_back(n, 'x');
    const auto пакеты = нарезать(строки);
    std::vector<size_t> размеры;
    std::vector<std::string> подряд;
    for (const auto &п : пакеты) {
      размеры.push_back(п.size());
      подряд.insert(подряд.end(), п.begin(), п.end());
    }
    EXPECT_EQ(размеры, с.вПакетах);
    EXPECT_EQ(подряд, строки);
  }
}

TEST(Облако, ХранитПоследние800Строк) {
  забратьОблако();
  for (int i = 1; i <= 1000; ++i) вОблако(std::to_string(i));
  const auto взято = забратьОблако();
  ASSERT_EQ(взято.size(), 800u);
  EXPECT_EQ(взято.front(), "201");
  EXPECT_EQ(взято.back(), "1000");
  EXPECT_TRUE(забратьОблако().empty());
}

TEST(Облако, СтрокаЖурналаПопадаетВБуферСоВременем) {
  забратьОблако();
  лог("проверка: %s=%d", "ключ", 5);
  const auto взято = забратьОблако();
  ASSERT_EQ(взято.size(), 1u);
  // YYYY-MM-DD hh:mm:ss, two spaces, the message.
  ASSERT_EQ(взято[0].size(), 19u + 2 + std::string("проверка: ключ=5").size());
  EXPECT_EQ(взято[0].substr(19), "  проверка: ключ=5");
  EXPECT_EQ(взято[0][4], '-');
  EXPECT_EQ(взято[0][10], ' ');
  EXPECT_EQ(взято[0][13], ':');
}

void задать(const char *имя, const std::string &значение) {
  SetEnvironmentVariableW(win::шир(имя).c_str(),
                          значение.empty() ? nullptr : win::шир(значение).c_str());
}

TEST(Журнал, ПутьИЗапасныеКаталоги) {
  const std::string было1 = win::переменная("LOCALAPPDATA"), было2 = win::переменная("APPDATA");
  задать("LOCALAPPDATA", "C:\\мест");
  задать("APPDATA", "C:\\роум");
  EXPECT_EQ(путьЖурнала(), "C:\\мест\\ZELK\\zelk-log.txt");
  задать("LOCALAPPDATA", "");
  EXPECT_EQ(путьЖурнала(), "C:\\роум\\ZELK\\zelk-log.txt");
  задать("APPDATA", "");
  EXPECT_EQ(путьЖурнала(), win::каталогПути(win::свойПуть()) + "\\ZELK\\zelk-log.txt");
  задать("LOCALAPPDATA", было1);
  задать("APPDATA", было2);
}

TEST(Журнал, Хвост) {
  ВременныйКаталог к;
  const std::string было = win::переменная("LOCALAPPDATA");
  задать("LOCALAPPDATA", к.путь());
  EXPECT_TRUE(osnova::НачинаетсяС(хвостЖурнала(3), "журнал недоступен: "));
  std::filesystem::create_directories(std::filesystem::path(win::шир(к.путь() + "\\ZELK")));
  {
    std::ofstream ф(std::filesystem::path(win::шир(путьЖурнала())), std::ios::binary);
    ф << "один\nдва\nтри\nчетыре\n\n\n";
  }
  struct {
    int n;
    std::string хвост;
  } случаи[] = {{3, "два\nтри\nчетыре"}, {1, "четыре"}, {10, "один\nдва\nтри\nчетыре"}, {0, ""}};
  for (const auto &с : случаи) EXPECT_EQ(хвостЖурнала(с.n), с.хвост) << с.n;
  задать("LOCALAPPDATA", было);
}

TEST(Задачи, СбойЗадачиЖурналируетсяСМеткойИСтеком) {
  забратьОблако();
  безопасно("облачный лог", [] { throw Паника{"fatal: проверка"}; });
  безопасно("другая", [] { std::vector<int>().at(3); });
  const auto взято = забратьОблако();
  ASSERT_EQ(взято.size(), 4u);
  EXPECT_EQ(взято[0].substr(21), "ПАНИКА в [облачный лог]: fatal: проверка");
  EXPECT_TRUE(osnova::НачинаетсяС(взято[1].substr(21), "стек:\n  #0 ")) << взято[1];
  EXPECT_TRUE(osnova::Содержит(взято[1], "win-tests.exe+0x")) << взято[1];
  EXPECT_TRUE(osnova::НачинаетсяС(взято[2].substr(21), "ПАНИКА в [другая]: ")) << взято[2];
}

// A periodic work's passes: the work goes on through failed passes, and each
// failure is journalled once until a pass ends normally again.
TEST(Задачи, ПроходыПереживаютСбоиИЖурналируютсяПоВиду) {
  // Passes: '.' ends normally, a letter crashes with that value.
  const struct {
    const char *что;
    std::string проходы;
    std::vector<std::string> журнал;
  } случаи[] = {
      {"all good", "...", {}},
      {"the same failure each pass: once", "aaaa", {"ПАНИКА в [работа]: a"}},
      {"two kinds, alternating: each once",
       "ababab",
       {"ПАНИКА в [работа]: a", "ПАНИКА в [работа]: b"}},
      {"a good pass forgets, and says how many failed",
       "aa.a",
       {"ПАНИКА в [работа]: a", "[работа] проход снова прошёл (сбоев подряд было: 2)",
        "ПАНИКА в [работа]: a"}},
  };
  for (const auto &с : случаи) {
    забратьОблако();
    СбоиПроходов сбои;
    std::string прошли;
    for (const char п : с.проходы)
      прошли += пройти("работа", сбои,
                       [п] {
                         if (п != '.') throw Паника{std::string(1, п)};
                       })
                    ? '.'
                    : п;
    EXPECT_EQ(прошли, с.проходы) << с.что;
    std::vector<std::string> журнал;
    for (const auto &строка : забратьОблако())
      if (!строка.substr(21).starts_with("стек:")) журнал.push_back(строка.substr(21));
    EXPECT_EQ(журнал, с.журнал) << с.что;
  }
  // A value that changes every pass (a count, a time in it) is remembered up
  // to a bound: the journal stops growing.
  забратьОблако();
  СбоиПроходов сбои;
  for (int i = 0; i < 100; ++i)
    (void)пройти("работа", сбои, [i] { throw Паника{std::to_string(i)}; });
  std::size_t паник = 0;
  for (const auto &строка : забратьОблако()) паник += строка.substr(21).starts_with("ПАНИКА");
  EXPECT_EQ(паник, 16u);
  EXPECT_EQ(сбои.подряд, 100);
}

// A task started inside a prompt-free section is prompt-free too; one
// started by another task, outside a section, is not, whatever this task's.
TEST(Задачи, ЗадачаНаследуетСекциюБезПодсказок) {
  std::atomic<int> внутри{-1}, снаружи{-1};
  ++protsess::безПодсказок;
  вФонеЗадача("проверка", [&] { внутри = protsess::безПодсказок.load(); });
  std::thread([&] {
    вФонеЗадача("проверка", [&] { снаружи = protsess::безПодсказок.load(); });
  }).join();
  --protsess::безПодсказок;
  ASSERT_TRUE(win::ждатьПока([&] { return внутри >= 0 && снаружи >= 0; }, std::chrono::seconds(10),
                             std::chrono::milliseconds(10)));
  EXPECT_EQ(внутри.load(), 1);
  EXPECT_EQ(снаружи.load(), 0);
}

// Short tasks started back to back, as the tray starts its background works:
// each runs exactly once, also when it ends before its start returns.
TEST(Задачи, КаждаяКороткаяЗадачаИдётРовноОдинРаз) {
  constexpr int задач = 1000;
  struct Счёт {
    std::array<std::atomic<int>, задач> пошла{};
    std::atomic<int> всего{0};
  };
  // Shared with the tasks: one that is late must not write into a finished test.
  const auto счёт = std::make_shared<Счёт>();
  for (int i = 0; i < задач; ++i) {
    вФонеЗадача("проверка", [счёт, i] {
      ++счёт->пошла[i];
      ++счёт->всего;
    });
  }
  EXPECT_TRUE(win::ждатьПока([&] { return счёт->всего.load() >= задач; }, std::chrono::seconds(60),
                             std::chrono::milliseconds(10)));
  // A task that runs twice does so at about the same time as its twin.
  Sleep(200);
  for (int i = 0; i < задач; ++i) EXPECT_EQ(счёт->пошла[i].load(), 1) << "задача " << i;
}

} // namespace

namespace {

// The child's part of the two-process test: started with this test enabled.
// (ASCII names: a Cyrillic --gtest_filter does not reach gtest's narrow argv.)
TEST(ZhurnalChild, DISABLED_Writer) {
  const int строк = std::stoi(win::переменная("ZELK_TEST_STROK"));
  запуститьЖурнал({"писатель"});
  const std::string хвост(200, 'z');
  for (int i = 0; i < строк; ++i) лог("писатель: pid=%d n=%d %s", GetCurrentProcessId(), i, хвост);
}

TEST(Журнал, ДваПроцессаПишутЦелыеСтроки) {
  ВременныйКаталог к;
  const std::string было = win::переменная("LOCALAPPDATA");
  задать("LOCALAPPDATA", к.путь());
  задать("ZELK_TEST_STROK", "1500");
  const std::wstring команда = L"\"" + win::шир(win::свойПуть()) +
                               L"\" --gtest_also_run_disabled_tests "
                               L"--gtest_filter=ZhurnalChild.DISABLED_Writer";
  std::vector<PROCESS_INFORMATION> дети;
  for (int i = 0; i < 2; ++i) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION pi{};
    std::wstring строка = команда;
    ASSERT_TRUE(CreateProcessW(nullptr, строка.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &si, &pi));
    дети.push_back(pi);
  }
  for (auto &pi : дети) {
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    DWORD код = 1;
    GetExitCodeProcess(pi.hProcess, &код);
    EXPECT_EQ(код, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  задать("LOCALAPPDATA", было);
  задать("ZELK_TEST_STROK", "");

  std::ifstream ф(std::filesystem::path(win::шир(к.путь() + "\\ZELK\\zelk-log.txt")),
                  std::ios::binary);
  std::map<std::string, int> поПроцессам;
  std::string строка;
  int запусков = 0, всего = 0;
  const std::string хвост(200, 'z');
  while (std::getline(ф, строка)) {
    ++всего;
    ASSERT_GE(строка.size(), 21u) << строка;
    ASSERT_EQ(строка.substr(19, 2), "  ") << строка;
    const std::string сообщение = строка.substr(21);
    if (сообщение == "──────────── запуск ────────────") ++запусков;
    if (!osnova::НачинаетсяС(сообщение, "писатель: ")) continue;
    const size_t p = сообщение.find(" n=");
    ASSERT_NE(p, std::string::npos) << строка;
    ASSERT_TRUE(osnova::КончаетсяНа(сообщение, " " + хвост)) << строка;
    ++поПроцессам[сообщение.substr(0, p)];
  }
  EXPECT_EQ(запусков, 2);
  ASSERT_EQ(поПроцессам.size(), 2u);
  for (const auto &[процесс, n] : поПроцессам) EXPECT_EQ(n, 1500) << процесс;
  EXPECT_EQ(всего, 2 * (1500 + 4));
}

// Another user's mutex under the journal's name, held, used to keep every line
// waiting 2 s for its turn. The writer now writes without the turn at once and
// says why in one line.
TEST(Журнал, ЧужаяОчередьНеДержитСтроки) {
  const win::Ручка держит(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      отпустить(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread чужой([&] {
    win::Локальная<void> описание;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"O:S-1-5-21-1111111111-2222222222-3333333333-1001D:(A;;GA;;;WD)", SDDL_REVISION_1,
        описание.куда(), nullptr);
    SECURITY_ATTRIBUTES а{sizeof а, описание.get(), FALSE};
    const win::Ручка м(CreateMutexW(&а, TRUE, L"Local\\ZELK-zhurnal"));
    SetEvent(держит.get());
    WaitForSingleObject(отпустить.get(), 120000);
    if (м) ReleaseMutex(м.get());
  });
  ASSERT_EQ(WaitForSingleObject(держит.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  ВременныйКаталог к;
  const std::string было = win::переменная("LOCALAPPDATA");
  задать("LOCALAPPDATA", к.путь());
  задать("ZELK_TEST_STROK", "20");
  std::wstring строка = L"\"" + win::шир(win::свойПуть()) +
                        L"\" --gtest_also_run_disabled_tests "
                        L"--gtest_filter=ZhurnalChild.DISABLED_Writer";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION pi{};
  const auto начало = std::chrono::steady_clock::now();
  const bool пошёл = CreateProcessW(nullptr, строка.data(), nullptr, nullptr, FALSE,
                                    CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  DWORD ждал = WAIT_FAILED;
  if (пошёл) {
    ждал = WaitForSingleObject(pi.hProcess, 120000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  const auto прошло = std::chrono::steady_clock::now() - начало;
  SetEvent(отпустить.get());
  чужой.join();
  задать("LOCALAPPDATA", было);
  задать("ZELK_TEST_STROK", "");
  ASSERT_TRUE(пошёл);
  ASSERT_EQ(ждал, static_cast<DWORD>(WAIT_OBJECT_0));
  // Twenty-five lines, each waiting its turn for 2 s, would take 50 s.
  EXPECT_LT(прошло, std::chrono::seconds(20));
  std::ifstream ф(std::filesystem::path(win::шир(к.путь() + "\\ZELK\\zelk-log.txt")),
                  std::ios::binary);
  int писателя = 0, сказано = 0;
  for (std::string с; std::getline(ф, с);) {
    писателя += с.find("  писатель: ") != std::string::npos;
    сказано += с.find("  журнал: очереди процессов нет (имя занято чужим объектом: "
                      "Local\\ZELK-zhurnal, владелец "
                      "S-1-5-21-1111111111-2222222222-3333333333-1001) — пишу без неё") !=
               std::string::npos;
  }
  EXPECT_EQ(писателя, 20);
  EXPECT_EQ(сказано, 1);
}

} // namespace

// A privileged run's journal under the user's profile, where the user can put
// links: it makes and deletes nothing, and appends only to a file that stands
// at its path as itself. The links are Linux links (ssylki_linux.h), which
// Wine follows; a junction plus an object-manager link only NTFS has.
namespace {

std::int64_t размерФайла(const std::string &путь) {
  WIN32_FILE_ATTRIBUTE_DATA д;
  if (!GetFileAttributesExW(win::шир(путь).c_str(), GetFileExInfoStandard, &д)) return -1;
  return (static_cast<std::int64_t>(д.nFileSizeHigh) << 32) | д.nFileSizeLow;
}

void положить(const std::string &путь, const std::string &данные) {
  ASSERT_TRUE(win::создатьКаталоги(win::каталогПути(путь)));
  ASSERT_TRUE(win::записатьФайл(путь, данные)) << путь;
}

// What stands under the fixture's root: the profile's "ZELK" folder and an
// outside folder "vne" with a journal-like file and a big one.
struct Профиль {
  ВременныйКаталог к;
  std::string zelk = к.путь() + "\\ZELK", журнал = zelk + "\\zelk-log.txt",
              вне = к.путь() + "\\vne", чужой = вне + "\\zelk-log.txt",
              большой = вне + "\\bolshoy.txt";
  std::vector<std::pair<std::string, bool>> ссылки; // the link, and whether to a file
  Профиль() {
    положить(чужой, "чужое\n");
    положить(большой, std::string(3 << 20, 'b'));
  }
  // Linux links go the Linux way: a Win32 delete of one deletes its target.
  ~Профиль() {
    for (const auto &[с, наФайл] : ссылки) наФайл ? ssylki::убратьНаФайл(с) : ssylki::убрать(с);
  }
  bool ссылка(const std::string &цель, const std::string &где, bool наФайл) {
    if (!(наФайл ? ssylki::сделатьНаФайл(цель, где) : ssylki::сделать(цель, где))) return false;
    ссылки.emplace_back(где, наФайл);
    return true;
  }
};

enum class Вид {
  Файл,
  НетКаталога,
  НетФайла,
  КаталогСсылка,
  ФайлСсылка,
  ЖёсткаяСсылка,
  Каталог,
  Большой
};

struct СлучайЖурнала {
  const char *что;
  Вид вид;
  const char *ошибка; // a part of the refusal; empty: opens and appends
};

// Builds the case; false when this system cannot make it.
bool устроить(Профиль &п, Вид вид) {
  switch (вид) {
  case Вид::Файл:
    положить(п.журнал, "было\n");
    return true;
  case Вид::НетКаталога:
    return true;
  case Вид::НетФайла:
    return win::создатьКаталоги(п.zelk).has_value();
  case Вид::КаталогСсылка:
    return ssylki::естьLinux() && п.ссылка(п.вне, п.zelk, false);
  case Вид::ФайлСсылка:
    return win::создатьКаталоги(п.zelk) && ssylki::естьLinux() &&
           п.ссылка(п.большой, п.журнал, true);
  case Вид::ЖёсткаяСсылка:
    return win::создатьКаталоги(п.zelk) &&
           CreateHardLinkW(win::шир(п.журнал).c_str(), win::шир(п.чужой).c_str(), nullptr);
  case Вид::Каталог:
    return win::создатьКаталоги(п.журнал).has_value();
  case Вид::Большой:
    положить(п.журнал, std::string(3 << 20, 'a'));
    return true;
  }
  return false;
}

TEST(ЖурналСПравами, ДописываетТолькоКСвоемуФайлу) {
  const СлучайЖурнала случаи[] = {
      {"свой файл", Вид::Файл, ""},
      {"нет каталога", Вид::НетКаталога, "не открылся"},
      {"нет файла", Вид::НетФайла, "не открылся"},
      {"каталог ZELK — ссылка наружу", Вид::КаталогСсылка, "ведёт в"},
      {"файл — ссылка на чужой большой", Вид::ФайлСсылка, "ведёт в"},
      {"жёсткая ссылка на чужой", Вид::ЖёсткаяСсылка, "имён: 2"},
      {"на месте файла каталог", Вид::Каталог, "не "},
      {"свой большой: не удаляется", Вид::Большой, ""},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    Профиль п;
    if (!устроить(п, с.вид)) {
      ADD_FAILURE() << "the case could not be made here";
      continue;
    }
    const std::int64_t былоСвоего = размерФайла(п.журнал);
    auto ф = открытьФайлЖурнала(п.журнал, true);
    if (*с.ошибка) {
      ASSERT_FALSE(ф);
      EXPECT_TRUE(osnova::Содержит(ф.error().Текст(), с.ошибка)) << ф.error().Текст();
    } else {
      ASSERT_TRUE(ф) << ф.error().Текст();
      const std::string строка = "строка\n";
      ASSERT_TRUE(win::записатьВсё(ф->get(), строка));
      ф->сбросить();
      EXPECT_EQ(размерФайла(п.журнал), былоСвоего + static_cast<std::int64_t>(строка.size()))
          << "appended, never started anew";
    }
    // Nothing outside is touched, and nothing is made.
    EXPECT_EQ(прочестьФайл(п.чужой), "чужое\n");
    EXPECT_EQ(размерФайла(п.большой), 3 << 20);
    EXPECT_EQ(win::содержимоеКаталога(п.вне).size(), 2u);
    if (с.вид == Вид::НетКаталога) {
      EXPECT_FALSE(win::естьПуть(п.zelk));
    }
    if (с.вид == Вид::НетФайла) {
      EXPECT_FALSE(win::естьПуть(п.журнал));
    }
  }
}

// The user's own runs as before: the directory made, a big journal started anew.
TEST(ЖурналСПравами, СвойЗапускКакПрежде) {
  for (const Вид вид : {Вид::НетКаталога, Вид::Большой}) {
    Профиль п;
    ASSERT_TRUE(устроить(п, вид));
    auto ф = открытьФайлЖурнала(п.журнал, false);
    ASSERT_TRUE(ф) << ф.error().Текст();
    ASSERT_TRUE(win::записатьВсё(ф->get(), "строка\n"));
    ф->сбросить();
    EXPECT_EQ(прочестьФайл(п.журнал), "строка\n");
  }
}

// The child's part: a privileged run's start of the journal, as a tunnel step has it.
TEST(ZhurnalChild, DISABLED_ElevatedWriter) {
  protsess::сПравами = true;
  забратьОблако();
  запуститьЖурнал({"tunnel-install"});
  for (int i = 0; i < 20; ++i) лог("писатель: n=%d", i);
  // Without its file the lines still reach the cloud buffer.
  std::string облако;
  for (const auto &с : забратьОблако()) облако += с + "\n";
  EXPECT_TRUE(osnova::Содержит(облако, "  писатель: n=19\n")) << облако;
  if (win::переменная("ZELK_TEST_OTKAZ") == "1") {
    EXPECT_TRUE(osnova::Содержит(облако, "  журнал: в файл не пишу: ")) << облако;
  }
}

TEST(ЖурналСПравами, ЗапускНичегоНеТрогаетСнаружи) {
  const struct {
    const char *что;
    Вид вид;
    bool пишет;
  } случаи[] = {
      {"свой файл", Вид::Файл, true},
      {"нет каталога", Вид::НетКаталога, false},
      {"каталог ZELK — ссылка наружу", Вид::КаталогСсылка, false},
      {"файл — ссылка на чужой большой", Вид::ФайлСсылка, false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    Профиль п;
    if (!устроить(п, с.вид)) {
      if (!ssylki::естьLinux()) continue; // no Linux links outside Wine
      ADD_FAILURE() << "the case could not be made here";
      continue;
    }
    // The outside folder as the journal's place: the oversized file in it.
    if (с.вид == Вид::КаталогСсылка) положить(п.чужой, std::string(3 << 20, 'c'));
    const std::string чужоеБыло = прочестьФайл(п.чужой);
    Переменная место("LOCALAPPDATA", п.к.путь());
    Переменная отказ("ZELK_TEST_OTKAZ", с.пишет ? "0" : "1");
    EXPECT_EQ(запуститьСебяСТестом(L"ZhurnalChild.DISABLED_ElevatedWriter"), 0u);
    EXPECT_EQ(прочестьФайл(п.чужой), чужоеБыло);
    EXPECT_EQ(размерФайла(п.большой), 3 << 20);
    EXPECT_EQ(win::содержимоеКаталога(п.вне).size(), 2u);
    if (с.вид == Вид::НетКаталога) {
      EXPECT_FALSE(win::естьПуть(п.zelk)) << "no folder made";
    }
    if (с.пишет) {
      const std::string журнал = прочестьФайл(п.журнал);
      EXPECT_TRUE(журнал.starts_with("было\n")) << журнал;
      EXPECT_TRUE(osnova::Содержит(журнал, "  аргументы=")) << журнал;
      EXPECT_TRUE(osnova::Содержит(журнал, "  писатель: n=19\n")) << журнал;
    }
  }
}

} // namespace
