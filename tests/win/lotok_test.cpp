#include "win/lotok.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "bystroe-obnovlenie.h"
#include "prismotr_mir.h"
#include "store.h"
#include "update.h"
#include "vremenno.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"
#include "znachok_lotka.h"

namespace {

// The tray runs on a thread of the test for as long as the fixture lives.
class Lotok : public ::testing::Test {
protected:
  void SetUp() override {
    // Without a display there is no notification area; ctest runs these
    // under Xvfb as a test of their own.
    if (win::переменная("DISPLAY").empty()) GTEST_SKIP() << "needs a display (Xvfb)";
    нить_ = std::thread([this] {
      const auto итог = lotok::Запустить([this] { готов_ = true; }, [this] { вышел_ = true; });
      ошибка_ = !итог;
    });
    ASSERT_TRUE(ждать([this] { return готов_.load(); }));
  }
  void TearDown() override {
    if (!нить_.joinable()) return;
    lotok::Выйти();
    нить_.join();
    EXPECT_TRUE(вышел_);
    EXPECT_FALSE(ошибка_);
  }
  static bool ждать(const std::function<bool()> &условие) {
    return win::ждатьПока(условие, std::chrono::seconds(10), std::chrono::milliseconds(10));
  }
  static HWND окно() { return reinterpret_cast<HWND>(lotok::Окно()); }

  std::thread нить_;
  std::atomic<bool> готов_{false}, вышел_{false}, ошибка_{false};
};

TEST_F(Lotok, МенюЧитаетсяОбратноПоПорядку) {
  auto открыть = lotok::ДобавитьПункт("Открыть ZELK", "Окно программы");
  lotok::ДобавитьРазделитель();
  auto статус = lotok::ДобавитьПункт("Проверяю…", "Что сейчас происходит");
  статус.Отключить();
  auto услуги = lotok::ДобавитьПункт("Мои услуги", "Выбрать услугу");
  auto флажок = lotok::ДобавитьФлажок("Запускать с Windows", "Значок появится сам", true);
  auto амперсанд = lotok::ДобавитьПункт("Рога & копыта", "");
  // Changes and sub-entries from another task, after the entries exist.
  std::thread([&] {
    статус.ЗадатьЗаголовок("Туннель: работает");
    auto первая = услуги.ДобавитьПодпункт("№7 · Дом · компьютер", "ACTIVE, оплачена до 05.03.2026");
    первая.Отметить();
    услуги.ДобавитьПодпункт("№8 · Телефон · телефон", "BLOCKED, оплачена до —").Отключить();
    флажок.СнятьОтметку();
  }).join();

  struct Ждём {
    int уровень;
    bool разделитель;
    const char *заголовок;
    const char *подсказка;
    bool отключён, отмечен, подменю;
  };
  const Ждём ждём[] = {
      {0, false, "Открыть ZELK", "Окно программы", false, false, false},
      {0, true, "", "", false, false, false},
      {0, false, "Туннель: работает", "Что сейчас происходит", true, false, false},
      {0, false, "Мои услуги", "Выбрать услугу", false, false, true},
      {1, false, "№7 · Дом · компьютер", "ACTIVE, оплачена до 05.03.2026", false, true, false},
      {1, false, "№8 · Телефон · телефон", "BLOCKED, оплачена до —", true, false, false},
      {0, false, "Запускать с Windows", "Значок появится сам", false, false, false},
      {0, false, "Рога & копыта", "", false, false, false},
  };
  const auto меню = lotok::Содержимое();
  ASSERT_EQ(меню.size(), std::size(ждём));
  for (size_t i = 0; i < меню.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(меню[i].уровень, ждём[i].уровень);
    EXPECT_EQ(меню[i].разделитель, ждём[i].разделитель);
    EXPECT_EQ(меню[i].заголовок, ждём[i].заголовок);
    EXPECT_EQ(меню[i].подсказка, ждём[i].подсказка);
    EXPECT_EQ(меню[i].отключён, ждём[i].отключён);
    EXPECT_EQ(меню[i].отмечен, ждём[i].отмечен);
    EXPECT_EQ(меню[i].подменю, ждём[i].подменю);
  }
  // The ampersand is shown as itself, not as a mnemonic mark.
  EXPECT_EQ(меню.back().текстМеню, "Рога && копыта");
  EXPECT_EQ(открыть.Заголовок(), "Открыть ZELK");
  EXPECT_EQ(амперсанд.Заголовок(), "Рога & копыта");
  EXPECT_TRUE(статус.Отключён());
  EXPECT_FALSE(флажок.Отмечен());
}

TEST_F(Lotok, ОднаОчередьНажатийНаПункт) {
  auto первый = lotok::ДобавитьПункт("Подключить", "");
  auto второй = lotok::ДобавитьПункт("Отключить", "");
  lotok::Нажать(первый.Ид());
  lotok::Нажать(первый.Ид());
  lotok::Нажать(второй.Ид());
  // Each click is one event of its own entry's queue.
  EXPECT_TRUE(первый.ЖдатьНажатия());
  EXPECT_TRUE(первый.ЖдатьНажатия());
  EXPECT_TRUE(второй.ЖдатьНажатия());
  // A click through the window (as the menu delivers it) reaches the same queue.
  std::thread ждёт([&] { EXPECT_TRUE(второй.ЖдатьНажатия()); });
  PostMessageW(окно(), WM_COMMAND, MAKEWPARAM(второй.Ид(), 0), 0);
  ждёт.join();
  // Waiting tasks are let go when the tray ends, and entries of an ended run are dead.
  std::atomic<int> итог{-1};
  std::thread после([&] { итог = первый.ЖдатьНажатия() ? 1 : 0; });
  lotok::Выйти();
  нить_.join();
  после.join();
  EXPECT_EQ(итог, 0);
  EXPECT_FALSE(первый.ЖдатьНажатия());
  первый.ЗадатьЗаголовок("после конца");
  EXPECT_EQ(первый.Заголовок(), "");
}

// One dispatcher serving several entries takes only the clicks of the entries
// it accepts, in the menu's order, without waiting; the others stay in their
// own queues. It hears of each click from the thread that queued it.
TEST_F(Lotok, ОдинРазборНажатийНаМногоПунктов) {
  auto закрыть = lotok::ДобавитьПункт("Закрыть", "");
  auto подключить = lotok::ДобавитьПункт("Подключить", "");
  auto отключить = lotok::ДобавитьПункт("Отключить", "");
  std::atomic<int> услышано{0};
  lotok::ПослеНажатия([&] { ++услышано; });
  const auto свои = [&](int ид) { return ид != закрыть.Ид(); };
  EXPECT_FALSE(lotok::ВзятьНажатиеИз(свои)) << "nothing clicked yet";
  lotok::Нажать(отключить.Ид());
  lotok::Нажать(закрыть.Ид());
  lotok::Нажать(подключить.Ид());
  EXPECT_EQ(услышано, 3);
  EXPECT_EQ(lotok::ВзятьНажатиеИз(свои).Ид(), подключить.Ид());
  EXPECT_EQ(lotok::ВзятьНажатиеИз(свои).Ид(), отключить.Ид());
  EXPECT_FALSE(lotok::ВзятьНажатиеИз(свои)) << "a click of an entry it does not accept";
  EXPECT_TRUE(закрыть.ЖдатьНажатия());
  lotok::ПослеНажатия(nullptr);
  // After the tray's end no entry of it is taken.
  lotok::Нажать(подключить.Ид());
  lotok::Выйти();
  нить_.join();
  EXPECT_FALSE(lotok::ВзятьНажатиеИз(свои));
}

TEST_F(Lotok, ЗначокВозвращаетсяПослеПерезапускаОболочки) {
  ASSERT_TRUE(lotok::ЗадатьЗначок(std::string(значокЛотка())));
  ASSERT_EQ(lotok::Добавлений(), 1);
  NOTIFYICONDATAW д{};
  д.cbSize = sizeof д;
  д.hWnd = окно();
  д.uID = 1;
  // The shell lost the icon (as when Explorer restarts): it is gone.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &д));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &д));
  // The new shell announces itself to every top-level window.
  SendMessageW(окно(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_EQ(lotok::Добавлений(), 2);
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &д));
}

TEST_F(Lotok, ОбразЗначкаПоDPI) {
  ASSERT_TRUE(lotok::ЗадатьЗначок(std::string(значокЛотка())));
  // The test prefix runs at 96 DPI.
  EXPECT_EQ(lotok::СторонаЗначка(), GetSystemMetrics(SM_CXSMICON));
  const struct {
    WORD dpi;
    int сторона;
  } случаи[] = {{144, 24}, {120, 20}, {192, 32}, {96, 16}};
  for (const auto &с : случаи) {
    SendMessageW(окно(), WM_DPICHANGED, MAKEWPARAM(с.dpi, с.dpi), 0);
    EXPECT_EQ(lotok::СторонаЗначка(), с.сторона) << с.dpi;
  }
  EXPECT_FALSE(lotok::ЗадатьЗначок("это не значок"));
  EXPECT_EQ(lotok::СторонаЗначка(), 16);
}

} // namespace

TEST_F(Lotok, ПунктОбновления) {
  // Self-updating off: a newer version found on a later pass retitles the
  // item and is not installed.
  ВременныйКаталог дом;
  Переменная appdata("APPDATA", дом.путь());
  State s;
  s.ЗадатьАвтоОбновление(false);
  ASSERT_TRUE(saveState(s));
  const auto пункт = lotok::ДобавитьПункт("Проверить обновление", "");
  const auto оффер = [](const char *в) -> Итог<obnova::Ответ> {
    return obnova::Ответ{.Версия = в, .Файлы = {}};
  };
  EXPECT_EQ(проходПроверки(false, пункт, оффер("7.5")), std::optional<std::string>("7.5"));
  EXPECT_EQ(пункт.Заголовок(), "🔺 Обновить до 7.5");
  EXPECT_EQ(состояниеОбновления().предложена, "7.5");
  for (const auto &о : {оффер("7.4"), оффер("7.4-beta"), оффер("7.3"),
                        Итог<obnova::Ответ>(Сбой("нет связи с сервером"))}) {
    EXPECT_EQ(проходПроверки(false, пункт, оффер("7.10")), std::optional<std::string>("7.10"));
    EXPECT_EQ(пункт.Заголовок(), "🔺 Обновить до 7.10");
    EXPECT_EQ(проходПроверки(false, пункт, о), std::nullopt);
    EXPECT_EQ(пункт.Заголовок(), "Проверить обновление");
    EXPECT_EQ(состояниеОбновления().предложена, "");
  }
}

TEST_F(Lotok, ПробуждениеДаётОдинРаннийПроход) {
  using namespace std::chrono_literals;
  МирПрисмотра мир;
  мир.туннель = false;
  мир.выбор = {0, false};
  Присмотр п;
  п.з = мир.зависимости();
  // The loop on the real clock and wait: a wake has to cut a real wait short.
  const ЗависимостиПрисмотра настоящие = настоящиеЗависимости();
  п.з.сейчас = настоящие.сейчас;
  п.з.ждать = настоящие.ждать;
  std::thread цикл([&] { присмотрЦикл(п, {.период = 1h, .послеПробуждения = 300ms}); });
  std::atomic<int> пробуждений{0};
  lotok::ПриПробуждении([&] {
    ++пробуждений;
    разбудитьПрисмотр("компьютер проснулся");
  });
  std::this_thread::sleep_for(100ms);
  // Windows sends a suspend, then both resume kinds: one early pass in all.
  PostMessageW(окно(), WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
  PostMessageW(окно(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
  PostMessageW(окно(), WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
  EXPECT_TRUE(ждать([&] { return пробуждений.load() == 2; }));
  EXPECT_TRUE(ждать([&] { return мир.проходов.load() > 0; }));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(мир.проходов.load(), 1);
  EXPECT_EQ(пробуждений.load(), 2);
  lotok::ПриПробуждении(nullptr);
  остановитьПрисмотр();
  цикл.join();
}
