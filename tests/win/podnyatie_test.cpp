// The mark of a raise in progress, and the removal of what a raise that did
// not end left behind.
#include "podnyatie_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "pomoshchnik_klient.h"
#include "vremenno.h"
#include "win/sistema.h"

namespace {

bool есть(const std::string &путь) {
  return GetFileAttributesW(win::шир(путь).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void записать(const std::string &путь) {
  std::filesystem::create_directories(std::filesystem::path(win::шир(win::каталогПути(путь))));
  std::ofstream(std::filesystem::path(win::шир(путь)), std::ios::binary) << "PrivateKey = x\n";
}

// Who holds the mutex while the leftovers are looked at.
enum class Держатель { Никто, ЖивойПодъём, УмершийПодъём };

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
    if (д != Держатель::ЖивойПодъём) return;
    std::promise<bool> взял;
    auto взят = взял.get_future();
    поток_ = std::thread([this, взял = std::move(взял)]() mutable {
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
