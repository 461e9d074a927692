#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "admin.h"
#include "prismotr_mir.h"
#include "vremenno.h"
#include "vyvod.h"
#include "watchdog.h"
#include "zhurnal.h"
#include "win/ozhidanie.h"
#include "win/set.h"
#include "win/sistema.h"

namespace {

using namespace std::chrono_literals;

const std::string обрыв = "уведомить ZELK: Туннель отключился — восстанавливаю связь.";
const std::string восстановлена = "уведомить ZELK: Связь восстановлена.";

class Присмотр_ : public ::testing::Test {
protected:
  void SetUp() override {
    protsess::связьПотеряна = false;
    protsess::ждётСогласия = false;
    п.з = мир.зависимости();
  }
  void TearDown() override { protsess::связьПотеряна = false; }

  // A pass through a running tunnel: z healthy, m traffic past the tunnel
  // (the server sees another address than the exit), t the server silent.
  void пройти(char вид) {
    мир.туннель = true;
    if (вид == 'z') мир.кто = Кто{"10.66.0.2", "10.66.0.2"};
    if (вид == 'm') мир.кто = Кто{"198.51.100.2", "10.66.0.2"};
    if (вид == 't') мир.кто = std::unexpected(Ошибка("сервер не ответил"));
    проходПрисмотра(п);
  }
  // What the pass repaired: "" nothing, "пере" a reconnect, "смена" an entry switch.
  std::string починка() { return починкаИз(мир.взять()); }
  static std::string починкаИз(const std::vector<std::string> &д) {
    if (сколько(д, "сменить вход")) return "смена";
    if (сколько(д, "подключить")) return "пере";
    return "";
  }
  static long сколько(const std::vector<std::string> &д, const std::string &начало) {
    return std::count_if(д.begin(), д.end(),
                         [&](const std::string &с) { return с.starts_with(начало); });
  }

  МирПрисмотра мир;
  Присмотр п;
};

TEST_F(Присмотр_, Эскалация) {
  const struct {
    const char *что;
    std::string проходы;
    std::vector<std::string> починки;
    bool хочет = true;
  } случаи[] = {
      {"два расхождения переподключают", "mm", {"", "пере"}},
      {"одно расхождение и здоровый проход — ничего", "mzm", {"", "", ""}},
      {"три тишины переподключают", "ttt", {"", "", "пере"}},
      {"тишина между расхождениями сбрасывает маршрут", "mtm", {"", "", ""}},
      {"третья починка подряд меняет вход, потом счёт заново",
       "mmmmmmmm",
       {"", "пере", "", "пере", "", "смена", "", "пере"}},
      {"здоровый проход сбрасывает счёт починок",
       "mmmmzmm",
       {"", "пере", "", "пере", "", "", "пере"}},
      {"тишины и расхождения — одни и те же починки",
       "tttmmttt",
       {"", "", "пере", "", "пере", "", "", "смена"}},
      {"без желания быть подключённым вход не меняют",
       "mmmmmm",
       {"", "пере", "", "пере", "", "пере"},
       false},
  };
  for (const auto &с : случаи) {
    МирПрисмотра мир2;
    мир2.выбор.хочет = с.хочет;
    Присмотр п2;
    п2.з = мир2.зависимости();
    std::vector<std::string> вышло;
    for (char вид : с.проходы) {
      мир2.туннель = true;
      if (вид == 'z') мир2.кто = Кто{"10.66.0.2", "10.66.0.2"};
      if (вид == 'm') мир2.кто = Кто{"198.51.100.2", "10.66.0.2"};
      if (вид == 't') мир2.кто = std::unexpected(Ошибка("сервер не ответил"));
      проходПрисмотра(п2);
      вышло.push_back(починкаИз(мир2.взять()));
    }
    EXPECT_EQ(вышло, с.починки) << с.что;
  }
}

TEST_F(Присмотр_, ПереподключениеПоПорядку) {
  пройти('m');
  EXPECT_TRUE(мир.взять().empty());
  пройти('m');
  EXPECT_EQ(мир.взять(),
            (std::vector<std::string>{
                "сообщить Связь через туннель пропала — переподключаю",
                "уведомить ZELK: Связь пропала — переподключаю. Ничего делать не нужно.",
                "событие error watchdog_restart \"две проверки маршрута подряд не "
                "сошлись\" 7",
                "опустить без подсказок=true",
                "спать 2000",
                "подключить 7 без подсказок=true",
            }));
  EXPECT_EQ(protsess::безПодсказок.load(), 0);
  // Silence: its own event and status; the link-lost notice is not repeated.
  for (int i = 0; i < 3; ++i) пройти('t');
  const auto д = мир.взять();
  EXPECT_EQ(сколько(д, "сообщить Сервер не отвечает через туннель — переподключаю"), 1);
  EXPECT_EQ(сколько(д, "событие error watchdog_restart_silence \"три проверки подряд без ответа "
                       "сервера\" 7"),
            1);
  EXPECT_EQ(сколько(д, "уведомить"), 0);
  // The third repair in a row: the entry switch, said and reported.
  for (int i = 0; i < 2; ++i) пройти('m');
  EXPECT_EQ(мир.взять(),
            (std::vector<std::string>{
                "сообщить Вход не отвечает — меняю точку входа",
                "уведомить ZELK: Точка входа не отвечает — переношу вас на другую.",
                "событие error watchdog_switch_entry \"три починки подряд не помогли, меняю "
                "вход\" 7",
                "сменить вход без подсказок=true",
            }));
  // The next healthy pass tells that the link is back, once.
  пройти('z');
  пройти('z');
  EXPECT_EQ(мир.взять(), std::vector<std::string>{восстановлена});
}

TEST_F(Присмотр_, УпавшийТуннельПоднимается) {
  // Down and staying down: sc start, eight polls a second apart, then a
  // reconnect with prompts suppressed.
  мир.туннель = false;
  проходПрисмотра(п);
  auto д = мир.взять();
  const std::vector<std::string> начало = {
      "сообщить Туннель отключился — восстанавливаю",
      "событие error watchdog_tunnel_down \"туннель упал сам\" 7",
      "журнал WireGuard 7",
      обрыв,
      "sc start",
  };
  ASSERT_GE(д.size(), начало.size());
  EXPECT_EQ(std::vector<std::string>(д.begin(), д.begin() + начало.size()), начало);
  EXPECT_EQ(сколько(д, "спать 1000"), 8);
  EXPECT_EQ(д.back(), "подключить 7 без подсказок=true");
  // Still down at the next pass: the same repair, but the user was told already.
  проходПрисмотра(п);
  д = мир.взять();
  EXPECT_EQ(сколько(д, "sc start"), 1);
  EXPECT_EQ(сколько(д, "уведомить"), 0);
  EXPECT_EQ(д.back(), "подключить 7 без подсказок=true");
  // The service start brings it up at the third poll: no reconnect, the link is back.
  мир.запущена = false;
  мир.опросы = {false, false, true};
  проходПрисмотра(п);
  д = мир.взять();
  EXPECT_EQ(сколько(д, "спать 1000"), 3);
  EXPECT_EQ(сколько(д, "подключить"), 0);
  EXPECT_EQ(сколько(д, восстановлена), 1);
  // Healthy from then on: nothing more to say.
  пройти('z');
  EXPECT_TRUE(мир.взять().empty());
}

TEST_F(Присмотр_, ВыключенныйТуннельНеТрогают) {
  for (const ВыборУслуги в : {ВыборУслуги{7, false}, ВыборУслуги{0, true}}) {
    мир.выбор = в;
    мир.туннель = false;
    проходПрисмотра(п);
    EXPECT_TRUE(мир.взять().empty()) << в.usi;
    EXPECT_FALSE(protsess::связьПотеряна.load());
  }
}

TEST_F(Присмотр_, УпавшийТуннельСбрасываетСчётМаршрута) {
  пройти('m');
  мир.туннель = false;
  мир.опросы = {true};
  проходПрисмотра(п);
  мир.взять();
  пройти('m');
  EXPECT_EQ(починка(), "");
  пройти('m');
  EXPECT_EQ(починка(), "пере");
}

TEST_F(Присмотр_, ПроверкаМаршрута) {
  const struct {
    const char *что;
    Итог<Кто> кто;
    std::string шлюз;
    bool пинг;
    int вердикт;
    bool пинговали;
  } случаи[] = {
      {"выход совпал", Кто{"10.66.0.2", "10.66.0.2"}, "10.66.0.1", false, 0, false},
      {"выход не совпал", Кто{"198.51.100.2", "10.66.0.2"}, "10.66.0.1", true, 1, false},
      {"сервер молчит", std::unexpected(Ошибка("нет ответа")), "10.66.0.1", true, 2, false},
      {"без выхода и без IPv4 на адаптере", Кто{"198.51.100.2", ""}, "", false, 0, false},
      {"без выхода, шлюз отвечает", Кто{"198.51.100.2", ""}, "10.66.0.1", true, 0, true},
      {"без выхода, шлюз молчит", Кто{"198.51.100.2", ""}, "10.66.0.1", false, 1, true},
  };
  for (const auto &с : случаи) {
    мир.кто = с.кто;
    мир.шлюз = с.шлюз;
    мир.пинг = с.пинг;
    EXPECT_EQ(проверитьМаршрут(п.з), с.вердикт) << с.что;
    const auto д = мир.взять();
    EXPECT_EQ(сколько(д, "ping 10.66.0.1"), с.пинговали ? 1 : 0) << с.что;
  }
}

TEST_F(Присмотр_, СоветПриМедленнойСвязи) {
  // Health probes of healthy passes in ms (−1: no answer), and the passes
  // after which the advice came.
  const struct {
    const char *что;
    std::vector<std::int64_t> отклики;
    std::vector<int> советы;
  } случаи[] = {
      {"301 мс трижды — один совет", {301, 301, 301, 301, 301}, {3}},
      {"300 мс — никогда", {300, 300, 300, 300}, {}},
      {"быстрый проход между медленными", {301, 301, 50, 301, 301}, {}},
      {"быстрый проход снова разрешает совет", {301, 301, 301, 50, 301, 301, 301}, {3, 7}},
      {"нет ответа тоже медленно", {-1, -1, -1}, {3}},
  };
  for (const auto &с : случаи) {
    МирПрисмотра мир2;
    Присмотр п2;
    п2.з = мир2.зависимости();
    std::vector<int> советы;
    std::vector<std::string> события;
    for (size_t i = 0; i < с.отклики.size(); ++i) {
      мир2.задержкаНс = с.отклики[i] < 0 ? 0 : с.отклики[i] * 1'000'000 + 999'999;
      проходПрисмотра(п2);
      const auto д = мир2.взять();
      if (сколько(д, "уведомить ZELK: Связь медленная. В меню значка есть «Подобрать точку "
                     "входа» — программа проверит другой вход и вернёт прежний, если станет "
                     "хуже.")) {
        советы.push_back(static_cast<int>(i + 1));
        for (const auto &з : д)
          if (з.starts_with("событие")) события.push_back(з);
      }
    }
    EXPECT_EQ(советы, с.советы) << с.что;
    for (const auto &з : события)
      EXPECT_EQ(з, Ф("событие info slow_link \"отклик %d мс\" 7", с.отклики[2])) << с.что;
  }
}

long начинаются(const std::vector<std::string> &строки, const std::string &начало) {
  return std::count_if(строки.begin(), строки.end(),
                       [&](const std::string &с) { return с.starts_with(начало); });
}

// A repair that needs the user's consent, in the tray's background: the
// connect's own end when the tunnel needs rights (the elevated sub-command,
// then fatal). The loop runs on the world's clock, in the test's thread.
class БезСогласия : public ::testing::Test {
protected:
  void SetUp() override {
    protsess::режимЗначка = true;
    protsess::связьПотеряна = false;
    protsess::ждётСогласия = false;
    забратьОблако();
    п.з = мир.зависимости();
    п.з.подключить = [this](std::int64_t usi) {
      мир.записать(Ф("подключить %d", usi));
      if (согласились) return;
      // Outside a prompt-free section this would start this very program
      // elevated, which ends at once as a failed child (tests/win/main.cpp).
      const auto код = черезСебяСПравами({"tunnel-install", "C:\\nikogda\\zelk.conf"});
      if (!код) fatal("не удалось поднять туннель: " + код.error().Текст());
    };
    // Each pass: the rollback check first, on the world's clock; the script
    // below sets the pass's world; the loop stops after the last pass.
    п.з.проверитьВозврат = [this] {
      возвраты.push_back(мир.часы.load());
      if (перед) перед(возвраты.size());
      if (возвраты.size() == проходов) остановитьПрисмотр();
    };
  }
  void TearDown() override {
    protsess::режимЗначка = false;
    protsess::связьПотеряна = false;
    protsess::ждётСогласия = false;
  }
  // The journal since SetUp, without the times.
  static std::vector<std::string> журнал() {
    std::vector<std::string> строки;
    for (const auto &с : забратьОблако()) строки.push_back(с.substr(21));
    return строки;
  }

  ВременныйКаталог записи;
  Переменная zapisi{"ZELK_ZAPISI", записи.путь()};
  МирПрисмотра мир;
  Присмотр п;
  bool согласились = false;
  std::vector<std::int64_t> возвраты;
  size_t проходов = 4;
  std::function<void(size_t)> перед;
};

TEST_F(БезСогласия, ПроходыИдутВСрок) {
  мир.туннель = false; // down and staying down: no poll after "sc start" answers
  присмотрЦикл(п, {});
  // A pass takes 8 s (eight polls a second apart); the next one comes 180 s
  // after its end, the rollback check with each.
  EXPECT_EQ(возвраты, (std::vector<std::int64_t>{180'000, 368'000, 556'000, 744'000}));
  const auto д = мир.взять();
  EXPECT_EQ(начинаются(д, "sc start"), 4);
  // Refused once; then the repair waits for the user's click and says so.
  EXPECT_EQ(начинаются(д, "подключить"), 1);
  EXPECT_EQ(начинаются(д, "сообщить " + std::string(текстСогласия)), 3);
  EXPECT_TRUE(protsess::ждётСогласия.load());
  const auto ж = журнал();
  EXPECT_EQ(начинаются(ж, "UAC: "), 0) << "no consent prompt";
  EXPECT_EQ(начинаются(ж, "UAC не показан (фон): "), 1);
  EXPECT_EQ(начинаются(ж, "фон: нужно согласие на права администратора"), 1);
  EXPECT_EQ(начинаются(ж, "ПАНИКА в [присмотр]: fatal: "), 1);
  EXPECT_EQ(начинаются(ж, "присмотр: для починки нужно согласие"), 1);
  EXPECT_EQ(protsess::безПодсказок.load(), 0);

  // The user's click: their connect clears the wait; the next passes repair again.
  protsess::ждётСогласия = false;
  согласились = true;
  проходов = 6;
  const std::int64_t т = мир.часы.load();
  присмотрЦикл(п, {});
  EXPECT_EQ(std::vector<std::int64_t>(возвраты.begin() + 4, возвраты.end()),
            (std::vector<std::int64_t>{т + 180'000, т + 368'000}));
  EXPECT_EQ(начинаются(мир.взять(), "подключить 7"), 2);
}

TEST_F(БезСогласия, СчётчикиПереживаютУпавшийПроход) {
  // Route mismatches throughout. The second pass reconnects, is refused and
  // crashes; the user clicks before the third. The repair count survives the
  // crash: the third repair since the last healthy pass is the entry switch.
  проходов = 6;
  перед = [this](size_t н) {
    мир.кто = Кто{"198.51.100.2", "10.66.0.2"};
    if (н == 3) {
      protsess::ждётСогласия = false;
      согласились = true;
    }
  };
  присмотрЦикл(п, {});
  std::vector<std::string> починки;
  for (const auto &д : мир.взять())
    if (д.starts_with("подключить") || д.starts_with("сменить вход")) починки.push_back(д);
  EXPECT_EQ(починки, (std::vector<std::string>{"подключить 7", "подключить 7",
                                               "сменить вход без подсказок=true"}));
  const auto ж = журнал();
  EXPECT_EQ(начинаются(ж, "ПАНИКА в [присмотр]: "), 1);
  EXPECT_EQ(начинаются(ж, "[присмотр] проход снова прошёл (сбоев подряд было: 1)"), 1);
}

// The loop with a short early delay: wakes give one early pass.
class РаннийПроход : public ::testing::Test {
protected:
  void SetUp() override {
    мир.туннель = false;
    мир.выбор = {0, false};
    п.з = мир.зависимости();
    // The real clock and wait: the wakes come from other tasks.
    const ЗависимостиПрисмотра настоящие = настоящиеЗависимости();
    п.з.сейчас = настоящие.сейчас;
    п.з.ждать = настоящие.ждать;
    нить = std::thread([this] { присмотрЦикл(п, {.период = 1h, .послеПробуждения = 300ms}); });
    std::this_thread::sleep_for(100ms);
  }
  void TearDown() override {
    остановитьПрисмотр();
    нить.join();
  }
  МирПрисмотра мир;
  Присмотр п;
  std::thread нить;
};

TEST_F(РаннийПроход, НесколькоПробужденийОдинПроход) {
  разбудитьПрисмотр("проверка");
  std::this_thread::sleep_for(100ms);
  разбудитьПрисмотр("проверка");
  EXPECT_EQ(мир.проходов.load(), 0);
  ASSERT_TRUE(win::ждатьПока([&] { return мир.проходов.load() > 0; }, 5s, 10ms));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(мир.проходов.load(), 1);
  // A later wake gives its own pass.
  разбудитьПрисмотр("проверка");
  ASSERT_TRUE(win::ждатьПока([&] { return мир.проходов.load() > 1; }, 5s, 10ms));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(мир.проходов.load(), 2);
}

TEST_F(РаннийПроход, СменаСети) {
  // Wine never delivers the notifications: the test calls the handler itself,
  // as the system would for a change of the adapter "Ethernet".
  auto слежка = win::следитьЗаСетью("zelk", [] { разбудитьПрисмотр("сеть сменилась"); });
  ASSERT_TRUE(слежка) << слежка.error().Текст();
  // The tunnel's own adapter coming and going is no reason for a pass.
  слежка->Обработать("zelk");
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(мир.проходов.load(), 0);
  слежка->Обработать("Ethernet");
  слежка->Обработать("Ethernet");
  ASSERT_TRUE(win::ждатьПока([&] { return мир.проходов.load() > 0; }, 5s, 10ms));
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(мир.проходов.load(), 1);
}

} // namespace

namespace {

// Run by the real-tunnel scenario (tests/e2e/test_tunnel_nayavu.py) inside the
// tunnel's namespace, with ZELK_NAYAVU the verdict it expects there; skipped
// elsewhere. The probes are the program's own; only the repairs are recorded.
TEST(ПрисмотрНаяву, ПроходПоШлюзу) {
  const std::string ждём = win::переменная("ZELK_NAYAVU");
  if (ждём.empty()) GTEST_SKIP() << "only inside the real tunnel's scenario";
  МирПрисмотра запись;
  Присмотр п;
  const ЗависимостиПрисмотра пробные = запись.зависимости();
  п.з.проверитьВозврат = [] {};
  п.з.выбор = пробные.выбор;
  п.з.опустить = пробные.опустить;
  п.з.подключить = пробные.подключить;
  п.з.сменитьВход = пробные.сменитьВход;
  п.з.журналWG = пробные.журналWG;
  п.з.событие = пробные.событие;
  п.з.сообщить = пробные.сообщить;
  п.з.уведомить = пробные.уведомить;
  const std::string шлюз = шлюзТуннеля();
  const bool отвечает = пингует(шлюз);
  std::printf("шлюз=%s пингует=%d\n", шлюз.c_str(), отвечает ? 1 : 0);
  EXPECT_EQ(шлюз, "10.66.0.1");
  EXPECT_EQ(поШлюзу(п.з), std::stoi(ждём));
  EXPECT_EQ(проверитьМаршрут(п.з), std::stoi(ждём));
  проходПрисмотра(п);
  EXPECT_EQ(п.счётчики.маршрут, std::stoi(ждём));
  EXPECT_EQ(п.счётчики.тишина, 0);
  // One pass never repairs.
  for (const auto &д : запись.взять()) EXPECT_FALSE(д.starts_with("подключить")) << д;
}

} // namespace

namespace {

// For the real-tunnel scenario: the tunnel adapter's counters as the program
// reads them, printed for the scenario to compare around its traffic.
TEST(ПрисмотрНаяву, Счётчики) {
  if (win::переменная("ZELK_NAYAVU").empty())
    GTEST_SKIP() << "only inside the real tunnel's scenario";
  const СчётчикиТуннеля с = счётчикиТуннеля();
  ASSERT_TRUE(с.есть) << "no adapter zelk";
  std::printf("принято=%llu отправлено=%llu\n", static_cast<unsigned long long>(с.принято),
              static_cast<unsigned long long>(с.отправлено));
}

} // namespace
