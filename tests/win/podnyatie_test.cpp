// The mark of a raise in progress, and the removal of what a raise that did
// not end left behind.
#include "podnyatie_windows.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "konfig/konfig.h"
#include "pomoshchnik_klient.h"
#include "sluzhba_tunnelya_windows.h"
#include "vremenno.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

bool есть(const std::string &путь) {
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void записать(const std::string &путь, const std::string &текст = "PrivateKey = x\n") {
  std::filesystem::create_directories(std::filesystem::path(win::шир(win::каталогПути(путь))));
  std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << текст;
}

constexpr char годная[] = "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
                          "Address = 10.0.0.2/32\n\n[Peer]\nPublicKey = "
                          "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 0.0.0.0/0\n"
                          "Endpoint = 127.0.0.1:51820\n";

// Who holds the mutex while the leftovers are looked at.
// A stranger: another user of the session holds a mutex of that name.
enum class Держатель { Никто, ЖивойПодъём, УмершийПодъём, Чужой };

// A thread of this process plays the other raise: it takes the mark and holds
// it until the end of the value, or ends at once owning it, as a killed raise
// does (the system then marks the mutex abandoned).
class ДругойПодъём {
public:
  explicit ДругойПодъём(Держатель д) {
    if (д == Держатель::УмершийПодъём) {
      std::thread([] {
        win::Ручка м(CreateMutexW(nullptr, FALSE, имяЗамкаПодъёма));
        WaitForSingleObject(м.get(), 5000);
      }).join();
      return;
    }
    if (д == Держатель::Никто) return;
    std::promise<bool> взял;
    auto взят = взял.get_future();
    поток_ = std::thread([this, д, взял = std::move(взял)]() mutable {
      if (д == Держатель::Чужой) {
        win::Локальная<void> описание;
        ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"O:S-1-5-21-1111111111-2222222222-3333333333-1001D:(A;;GA;;;WD)", SDDL_REVISION_1,
            описание.куда(), nullptr);
        SECURITY_ATTRIBUTES а{sizeof а, описание.get(), FALSE};
        const win::Ручка м(CreateMutexW(&а, TRUE, имяЗамкаПодъёма));
        взял.set_value(static_cast<bool>(м));
        отпустить_.get_future().wait();
        if (м) ReleaseMutex(м.get());
        return;
      }
      const auto замок = ЗамокПодъёма::Взять(std::chrono::seconds(5));
      взял.set_value(замок && замок->держит());
      отпустить_.get_future().wait();
    });
    EXPECT_TRUE(взят.get()) << "the other raise did not get the mark";
  }
  ~ДругойПодъём() {
    if (!поток_.joinable()) return;
    отпустить_.set_value();
    поток_.join();
  }

private:
  std::promise<void> отпустить_;
  std::thread поток_;
};

class Подъём : public ::testing::Test {
protected:
  ВременныйКаталог профиль_, данные_;
  Переменная appdata_{"APPDATA", профиль_.путь()};
  ДругаяПапка programdata_{win::Папка::ОбщиеДанные, данные_.путь()};
};

} // namespace

TEST_F(Подъём, ПутьВКаталогеСостояния) {
  EXPECT_EQ(путьПодготовленной(), профиль_.путь() + "\\ZELK\\zelk.conf");
}

// A prepared file goes unless a running raise holds the mark: a dead raise
// holds nothing.
TEST_F(Подъём, БрошенноеУбираетсяЧужоеНет) {
  const struct {
    const char *что;
    Держатель держатель;
    bool остались;
  } случаи[] = {
      {"никто не поднимает", Держатель::Никто, false},
      {"подъём идёт", Держатель::ЖивойПодъём, true},
      {"подъём убит", Держатель::УмершийПодъём, false},
      // Without our own mark a running raise cannot be told from a dead one.
      {"имя держит чужой", Держатель::Чужой, true},
  };
  const std::string файлы[] = {путьПодготовленной(), путьКонфига()};
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    for (const auto &ф : файлы) записать(ф);
    {
      ДругойПодъём другой(с.держатель);
      убратьБрошеннуюНастройку();
      for (const auto &ф : файлы) EXPECT_EQ(есть(ф), с.остались) << ф;
    }
  }
}

TEST_F(Подъём, КаталогСТемЖеИменемОстаётся) {
  std::filesystem::create_directories(std::filesystem::path(win::шир(путьПодготовленной())));
  убратьБрошеннуюНастройку();
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(win::шир(путьПодготовленной()))));
}

// Raises take turns: a second one waits for the first, and gives up after its
// limit with a text for the user.
TEST_F(Подъём, ВторойЖдётПервого) {
  {
    ДругойПодъём первый(Держатель::ЖивойПодъём);
    const auto второй = ЗамокПодъёма::Взять(std::chrono::milliseconds(300));
    ASSERT_FALSE(второй);
    EXPECT_EQ(второй.error().Текст(), "другое подключение ещё идёт — попробуйте чуть позже");
  }
  const auto после = ЗамокПодъёма::Взять(std::chrono::milliseconds(300));
  ASSERT_TRUE(после);
  EXPECT_TRUE(после->держит());
}

// A stranger's mutex under the name, held, keeps no raise waiting: it goes on
// unmarked at once, saying why.
TEST_F(Подъём, ЧужойЗамокНеДержит) {
  ДругойПодъём чужой(Держатель::Чужой);
  (void)забратьОблако();
  const auto начало = std::chrono::steady_clock::now();
  const auto замок = ЗамокПодъёма::Взять(std::chrono::seconds(20));
  EXPECT_LT(std::chrono::steady_clock::now() - начало, std::chrono::seconds(5));
  ASSERT_TRUE(замок) << замок.error().Текст();
  EXPECT_FALSE(замок->держит());
  bool сказал = false;
  for (const auto &с : забратьОблако())
    сказал = сказал || с.find("туннель: замок подъёма не создан: имя занято чужим объектом: "
                              "Local\\ZELK-podnyatie, владелец S-1-5-21-") != std::string::npos;
  EXPECT_TRUE(сказал);
}

// The elevated "tunnel-install" takes only this user's prepared file, and only
// a configuration the helper would take: the consent prompt shows neither.
TEST_F(Подъём, СПравамиТолькоСвояПроверенная) {
  const std::string своя = путьПодготовленной();
  const std::string чужая = профиль_.путь() + "\\drugoy\\zelk.conf";
  const std::string сPostUp = std::string(годная) + "PostUp = calc.exe\n";
  const auto отказPostUp = konfig::Proverit(сPostUp);
  ASSERT_TRUE(отказPostUp);
  std::string верхний = своя;
  for (char &c : верхний) c = c == '\\' ? '/' : static_cast<char>(std::toupper(c));
  const struct {
    const char *что;
    std::string файл, текст, путь;
    std::string ошибка; // "" = taken
  } случаи[] = {
      {"своя", своя, годная, своя, ""},
      {"другим регистром и косыми", своя, годная, верхний, ""},
      {"PostUp", своя, сPostUp, своя, *отказPostUp},
      {"другой путь", чужая, годная, чужая, "чужой файл настройки не ставлю: " + чужая},
      {"обход через ..", чужая, годная, профиль_.путь() + "\\ZELK\\..\\drugoy\\zelk.conf",
       "чужой файл настройки не ставлю: " + профиль_.путь() + "\\ZELK\\..\\drugoy\\zelk.conf"},
      {"нет файла", "", "", своя, "файл настройки не открылся: "},
  };
  Переменная zapisi("ZELK_ZAPISI", данные_.путь());
  const std::string вызовы = данные_.путь() + "\\wireguard.jsonl";
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    DeleteFileW(win::шир(своя).c_str());
    if (!с.файл.empty()) записать(с.файл, с.текст);
    {
      const auto взята = взятьПодготовленную(с.путь);
      const std::string текст = взята ? std::string() : взята.error().Текст();
      if (с.ошибка.empty()) {
        EXPECT_EQ(текст, "");
      } else {
        EXPECT_TRUE(текст.starts_with(с.ошибка)) << текст;
      }
      if (взята) {
        // Held: nobody writes or swaps the checked file until WireGuard has it.
        win::Файл писатель(CreateFileW(win::шир(своя).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_FALSE(писатель);
        EXPECT_FALSE(MoveFileExW(win::шир(своя).c_str(), win::шир(своя + ".x").c_str(), 0));
      }
    }
    if (с.ошибка.empty()) continue;
    // Refused before WireGuard hears of it.
    DeleteFileW(win::шир(вызовы).c_str());
    EXPECT_EQ(поставитьСлужбу(с.путь), 1);
    EXPECT_FALSE(есть(вызовы)) << "WireGuard was called";
  }
}

// Links and second names: the file must be the prepared file itself.
TEST_F(Подъём, СПравамиНеЧерезСсылку) {
  const std::string своя = путьПодготовленной();
  const std::string цель = профиль_.путь() + "\\cel.conf";
  записать(цель, годная);
  записать(своя, "");
  DeleteFileW(win::шир(своя).c_str());
  ASSERT_TRUE(CreateHardLinkW(win::шир(своя).c_str(), win::шир(цель).c_str(), nullptr));
  auto взята = взятьПодготовленную(своя);
  ASSERT_FALSE(взята);
  EXPECT_EQ(взята.error().Текст(), "у файла настройки второе имя, не ставлю");
  DeleteFileW(win::шир(своя).c_str());
  if (!CreateSymbolicLinkW(win::шир(своя).c_str(), win::шир(цель).c_str(), 0))
    GTEST_SKIP() << "this Wine makes no symbolic links";
  взята = взятьПодготовленную(своя);
  ASSERT_FALSE(взята) << "a link is never taken";
  // Wine makes a link that opens as nothing; Windows one that opens as a link.
  const DWORD атрибуты = GetFileAttributesW(win::шир(своя).c_str());
  if (атрибуты != INVALID_FILE_ATTRIBUTES && (атрибуты & FILE_ATTRIBUTE_REPARSE_POINT)) {
    EXPECT_EQ(взята.error().Текст(), "файл настройки — ссылка, не ставлю");
  }
}
