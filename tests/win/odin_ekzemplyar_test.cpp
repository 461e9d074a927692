#include "odin_ekzemplyar_windows.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "win/ozhidanie.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "vremenno.h"
#include "zhurnal.h"

namespace {

// Names of this test process alone, so that a running tray is never disturbed.
std::wstring имя(const wchar_t *что) {
  return std::wstring(L"Local\\ZELK-test-") + что + L"-" + std::to_wstring(GetCurrentProcessId());
}

// An object of another user of the session, which lets everybody in.
win::Ручка чужойОбъект(const std::wstring &н, bool мьютекс) {
  win::Локальная<void> описание;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          L"O:S-1-5-21-1111111111-2222222222-3333333333-1001D:(A;;GA;;;WD)", SDDL_REVISION_1,
          описание.куда(), nullptr))
    return {};
  SECURITY_ATTRIBUTES а{sizeof а, описание.get(), FALSE};
  return win::Ручка(мьютекс ? CreateMutexW(&а, FALSE, н.c_str())
                            : CreateEventW(&а, FALSE, FALSE, н.c_str()));
}

bool вЖурнале(const std::vector<std::string> &строки, const std::string &часть) {
  return std::any_of(строки.begin(), строки.end(),
                     [&](const std::string &с) { return с.find(часть) != std::string::npos; });
}

TEST(OdinEkzemplyar, ЗамокДержитПервыйИОсвобождаетсяСНим) {
  const std::wstring н = имя(L"zamok");
  ЗанятыйЗамок первый = занятьЗамок(н.c_str());
  EXPECT_TRUE(первый.можно);
  ASSERT_TRUE(первый.ручка);
  // A second start while the first runs: told to end, holding nothing.
  const ЗанятыйЗамок второй = занятьЗамок(н.c_str());
  EXPECT_FALSE(второй.можно);
  EXPECT_FALSE(второй.ручка);
  // The first ends (its handle closes, as when its process is killed): the next takes it.
  первый.ручка.reset();
  const ЗанятыйЗамок третий = занятьЗамок(н.c_str());
  EXPECT_TRUE(третий.можно);
  EXPECT_TRUE(третий.ручка);
}

// Another user's object under the lock's name (one of another kind, or a
// mutex of another owner, even one that lets everybody in) keeps nobody's
// tray away: this one starts unprotected and says why.
TEST(OdinEkzemplyar, ЧужойЗамокНеМешаетЗапуску) {
  const struct {
    const wchar_t *что;
    std::function<win::Ручка(const std::wstring &)> занять;
    const char *почему;
  } случаи[] = {
      {L"sobytie",
       [](const std::wstring &н) {
         return win::Ручка(CreateEventW(nullptr, FALSE, FALSE, н.c_str()));
       },
       ", объект другого вида)"},
      {L"chuzhoy", [](const std::wstring &н) { return чужойОбъект(н, true); },
       ", владелец S-1-5-21-1111111111-2222222222-3333333333-1001)"},
  };
  for (const auto &с : случаи) {
    const std::wstring н = имя(с.что);
    const win::Ручка чужое = с.занять(н);
    ASSERT_TRUE(чужое);
    забратьОблако();
    const ЗанятыйЗамок з = занятьЗамок(н.c_str());
    EXPECT_TRUE(з.можно);
    EXPECT_FALSE(з.ручка);
    EXPECT_TRUE(вЖурнале(забратьОблако(),
                         "одна копия: замок не наш (имя занято чужим объектом: " + win::узк(н) +
                             с.почему + " — запускаюсь без проверки"));
  }
}

// A request is never handed to a stranger's event, and a listener never
// takes one from it.
TEST(OdinEkzemplyar, ЧужойСигналНеСлушаюИНеПодаю) {
  const std::wstring н = имя(L"chuzhoy-signal");
  const win::Ручка чужое = чужойОбъект(н, false);
  ASSERT_TRUE(чужое);
  забратьОблако();
  EXPECT_FALSE(попроситьПоказать(н.c_str()));
  EXPECT_EQ(WaitForSingleObject(чужое.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the stranger's event got the request";
  bool показано = false;
  слушатьПросьбы(
      н.c_str(), [&] { показано = true; }, nullptr);
  EXPECT_FALSE(показано);
  const auto строки = забратьОблако();
  EXPECT_TRUE(вЖурнале(строки, "одна копия: сигнал не наш (имя занято чужим объектом: " +
                                   win::узк(н) + ", владелец "));
  EXPECT_TRUE(вЖурнале(строки, "одна копия: сигнал не создался (имя занято чужим объектом: " +
                                   win::узк(н) + ", владелец "));
}

TEST(OdinEkzemplyar, ПросьбаБезСлушателяНеДоходит) {
  EXPECT_FALSE(попроситьПоказать(имя(L"nikto").c_str()));
}

TEST(OdinEkzemplyar, СлушательПоказываетОкноНаКаждуюПросьбу) {
  const std::wstring н = имя(L"signal");
  const win::Ручка стоп(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> показано{0};
  забратьОблако();
  НитьТеста слушатель(
      [&] {
        слушатьПросьбы(
            н.c_str(), [&] { ++показано; }, стоп.get());
      },
      [&] { SetEvent(стоп.get()); });
  // The listener makes its event first; until then a request is not delivered.
  ASSERT_TRUE(win::ждатьПока([&] { return попроситьПоказать(н.c_str()); }, std::chrono::seconds(10),
                             std::chrono::milliseconds(20)));
  ASSERT_TRUE(win::ждатьПока([&] { return показано == 1; }, std::chrono::seconds(10),
                             std::chrono::milliseconds(20)));
  // The event resets itself: the next request shows the window again.
  EXPECT_TRUE(попроситьПоказать(н.c_str()));
  EXPECT_TRUE(win::ждатьПока([&] { return показано == 2; }, std::chrono::seconds(10),
                             std::chrono::milliseconds(20)));
  SetEvent(стоп.get());
  слушатель.дождаться();
  EXPECT_EQ(показано, 2);
  const auto строки = забратьОблако();
  EXPECT_EQ(std::count_if(строки.begin(), строки.end(),
                          [](const std::string &с) {
                            return с.find("одна копия: повторный запуск — показываю окно") !=
                                   std::string::npos;
                          }),
            2);
  // Any other end of the wait ends the listener, saying how.
  EXPECT_TRUE(вЖурнале(строки, "одна копия: ожидание сигнала прервано (1)"));
}

TEST(OdinEkzemplyar, ОдинСлушательНаВсеПросьбыЗанятаяНеМешаетДругим) {
  const std::wstring окно = имя(L"okno"), закрыть = имя(L"zakryt"), перейти = имя(L"pereyti");
  // Another process holds the second name as an object of another kind.
  const win::Ручка чужой(CreateMutexW(nullptr, FALSE, закрыть.c_str()));
  ASSERT_TRUE(чужой);
  const win::Ручка стоп(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> окон{0}, закрытий{0}, переходов{0};
  забратьОблако();
  НитьТеста слушатель(
      [&] {
        слушатьПросьбы({{окно, [&] { ++окон; }, "окно"},
                        {закрыть, [&] { ++закрытий; }, "закрыться"},
                        {перейти, [&] { ++переходов; }, "перейти"}},
                       стоп.get());
      },
      [&] { SetEvent(стоп.get()); });
  ASSERT_TRUE(win::ждатьПока([&] { return попроситьПоказать(перейти.c_str()); },
                             std::chrono::seconds(10), std::chrono::milliseconds(20)));
  EXPECT_TRUE(попроситьПоказать(окно.c_str()));
  EXPECT_FALSE(попроситьПоказать(закрыть.c_str()));
  EXPECT_TRUE(win::ждатьПока([&] { return окон == 1 && переходов == 1; }, std::chrono::seconds(10),
                             std::chrono::milliseconds(20)));
  SetEvent(стоп.get());
  слушатель.дождаться();
  EXPECT_EQ(закрытий, 0);
  EXPECT_TRUE(вЖурнале(забратьОблако(), "— не услышу: закрыться"));
}

TEST(OdinEkzemplyar, СигналНеСоздалсяСлушательУходит) {
  const std::wstring н = имя(L"signal-zanyat");
  const win::Ручка чужой(CreateMutexW(nullptr, FALSE, н.c_str()));
  ASSERT_TRUE(чужой);
  забратьОблако();
  bool показано = false;
  слушатьПросьбы(
      н.c_str(), [&] { показано = true; }, nullptr);
  EXPECT_FALSE(показано);
  EXPECT_TRUE(вЖурнале(забратьОблако(), "одна копия: сигнал не создался ("));
}

} // namespace
