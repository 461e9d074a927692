// Both ends of the helper's pipe, on pipes made by the test: the client's
// exchange against a scripted server, the service's handler against a
// scripted client, and the refusal of a pipe that the helper does not serve.
#include "imena.h"
#include "kanal_klient.h"
#include "kanal_sluzhba.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "kanal/kanal.h"
#include "konfig/konfig.h"
#include "pomoshchnik.h"
#include "pomoshchnik_katalogi.h"
#include "prava_windows.h"
#include "tunnel.h"
#include "vremenno.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

kanal::Писатель писатель(HANDLE h) {
  return [h](const char *д, std::size_t n) -> osnova::Готово {
    DWORD w = 0;
    if (!WriteFile(h, д, static_cast<DWORD>(n), &w, nullptr)) return osnova::Сбой(win::системная());
    return {};
  };
}

kanal::Читатель читатель(HANDLE h) {
  return [h](char *б, std::size_t n) -> osnova::Итог<std::size_t> {
    DWORD r = 0;
    if (!ReadFile(h, б, static_cast<DWORD>(n), &r, nullptr)) return osnova::Сбой(win::системная());
    return r;
  };
}

// A connected pair of pipe ends under a name of the test's own.
struct Пара {
  win::Файл сервер, клиент;
  Пара() {
    static int n = 0;
    const std::wstring имя = L"\\\\.\\pipe\\zelk-test-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(++n);
    сервер.сбросить(CreateNamedPipeW(имя.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                     65544, 65544, 0, nullptr));
    клиент.сбросить(CreateFileW(имя.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ConnectNamedPipe(сервер.get(), nullptr);
  }
};

std::vector<std::string> строкиФайла(const std::string &путь) {
  std::vector<std::string> строки;
  std::istringstream поток(прочестьФайл(путь));
  for (std::string с; std::getline(поток, с);) строки.push_back(с);
  return строки;
}

bool естьСтрока(const std::vector<std::string> &строки, std::string_view часть) {
  for (const auto &с : строки)
    if (с.find(часть) != std::string::npos) return true;
  return false;
}

constexpr char годная[] = "[Interface]\nPrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\n"
                          "Address = 10.0.0.2/32\n\n[Peer]\nPublicKey = "
                          "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 0.0.0.0/0\n"
                          "Endpoint = 127.0.0.1:51820\n";

} // namespace

TEST(KanalКлиент, ОбменСоСценариемСервера) {
  const struct {
    const char *имя;
    // What the server answers, given the request it read.
    std::function<void(HANDLE, const kanal::Запрос &)> сервер;
    std::string ошибка; // "" = success
    bool началоОшибки;  // compare only the start
  } случаи[] = {
      {"успех",
       [](HANDLE h, const kanal::Запрос &з) {
         EXPECT_TRUE(kanal::Записать(писатель(h), kanal::Ответ{з.Метка, ""}));
       },
       "", false},
      {"ошибка помощника без приставки",
       [](HANDLE h, const kanal::Запрос &з) {
         EXPECT_TRUE(
             kanal::Записать(писатель(h), kanal::Ответ{з.Метка, "служба туннеля не запустилась"}));
       },
       "служба туннеля не запустилась", false},
      {"чужая метка",
       [](HANDLE h, const kanal::Запрос &з) {
         EXPECT_TRUE(kanal::Записать(писатель(h), kanal::Ответ{з.Метка + "0", ""}));
       },
       "помощник ответил не на наш запрос", false},
      {"ответ после сбоя",
       [](HANDLE h, const kanal::Запрос &) {
         EXPECT_TRUE(kanal::Записать(писатель(h), kanal::Ответ{"", "сбой помощника"}));
       },
       "помощник ответил не на наш запрос", false},
      {"не JSON",
       [](HANDLE h, const kanal::Запрос &) {
         EXPECT_TRUE(kanal::ЗаписатьТело(писатель(h), "<html>"));
       },
       "помощник ответил не на наш запрос", false},
      {"закрыл без ответа", [](HANDLE h, const kanal::Запрос &) { DisconnectNamedPipe(h); },
       "помощник не ответил: ", true},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.имя);
    Пара п;
    kanal::Запрос полученный;
    std::thread сервер([&] {
      const auto тело = kanal::Прочитать(читатель(п.сервер.get()));
      if (!тело) return;
      полученный = kanal::Разобрать(*тело).запрос;
      с.сервер(п.сервер.get(), полученный);
    });
    забратьОблако();
    const Готово итог = обменяться(п.клиент.get(), "podnyat", годная);
    сервер.join();
    const std::string текст = итог ? "" : итог.error().Текст();
    if (с.началоОшибки)
      EXPECT_TRUE(текст.starts_with(с.ошибка)) << текст;
    else
      EXPECT_EQ(текст, с.ошибка);
    EXPECT_EQ(полученный.В, 1);
    EXPECT_EQ(полученный.Действие, "podnyat");
    EXPECT_EQ(полученный.Конфиг, годная);
    EXPECT_TRUE(std::regex_match(полученный.Метка,
                                 std::regex("[0-9]+-" + std::to_string(GetCurrentProcessId()))))
        << полученный.Метка;
    EXPECT_EQ(естьСтрока(забратьОблако(), "помощник (канал): podnyat выполнено"), с.ошибка.empty());
  }
}

TEST(KanalКлиент, МолчащаяСлужбаОтпускаетЧерез25Секунд) {
  Пара п;
  win::Ручка отпустить(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread сервер([&] {
    EXPECT_TRUE(kanal::Прочитать(читатель(п.сервер.get())));
    // Holds the pipe open without answering until the client gave up
    // (or 60 s passed, so that a broken timer cannot hang the suite).
    WaitForSingleObject(отпустить.get(), 60000);
  });
  const Готово итог = обменяться(п.клиент.get(), "opustit", "");
  SetEvent(отпустить.get());
  сервер.join();
  ASSERT_FALSE(итог);
  EXPECT_TRUE(итог.error().Текст().starts_with("помощник не ответил: ")) << итог.error().Текст();
}

TEST(KanalКлиент, БезКаналаОсобаяОшибка) {
  const Готово итог = черезКанал("opustit", "");
  ASSERT_FALSE(итог);
  EXPECT_TRUE(итог.error().Есть(каналаНет)) << итог.error().Текст();
  EXPECT_EQ(итог.error().Текст(), "канала помощника нет");
}

// What the server does with the silent client's instance after a second.
enum class Отпускает { Тот, Новый, Держит };

// The one instance held by a client that says nothing: the next client waits
// for it instead of counting the helper unavailable, also through the moment
// between two instances when the pipe's name does not exist.
TEST(KanalКлиент, ЗанятыйКаналЖдётся) {
  const struct {
    const char *что;
    Отпускает отпускает;
    bool открыт;
  } случаи[] = {
      {"тот же экземпляр свободен", Отпускает::Тот, true},
      {"новый экземпляр вместо старого", Отпускает::Новый, true},
      {"занят дольше ожидания", Отпускает::Держит, false},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    const auto создать = [] {
      return win::Файл(CreateNamedPipeW(имяКанала, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                        1, 65544, 65544, 0, nullptr));
    };
    win::Файл сервер = создать();
    ASSERT_TRUE(сервер);
    win::Файл молчун(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 0, nullptr));
    ASSERT_TRUE(молчун);
    ConnectNamedPipe(сервер.get(), nullptr);

    std::thread служба([&] {
      Sleep(1000);
      if (с.отпускает == Отпускает::Держит) return;
      DisconnectNamedPipe(сервер.get());
      молчун.сбросить();
      if (с.отпускает == Отпускает::Новый) {
        сервер.сбросить();
        Sleep(300);
        сервер = создать();
      }
      ConnectNamedPipe(сервер.get(), nullptr);
    });
    auto труба = открытьКанал(std::chrono::milliseconds(3000));
    if (!труба && с.отпускает != Отпускает::Держит) {
      // Unblock the server waiting for a client that never came.
      win::Файл к(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    }
    служба.join();
    EXPECT_EQ(static_cast<bool>(труба), с.открыт) << (труба ? "" : труба.error().Текст());
    if (!с.открыт && !труба) {
      EXPECT_FALSE(труба.error().Есть(каналаНет));
      EXPECT_TRUE(труба.error().Текст().starts_with("помощник недоступен: "))
          << труба.error().Текст();
    }
  }
}

// A pipe of the helper's name served by this test process, not by the service.
// A new instance takes the client at once; what the client wrote before it
// closed is read afterwards.
std::string чтоДошлоДоЧужого(Готово &итог) {
  win::Файл сервер(CreateNamedPipeW(имяКанала, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                    65544, 65544, 0, nullptr));
  if (!сервер) return "pipe not created: " + win::текстОшибки(GetLastError());
  итог = черезКанал("podnyat", годная);
  std::string дошло;
  char б[256];
  DWORD n = 0;
  while (ReadFile(сервер.get(), б, sizeof б, &n, nullptr) && n > 0) дошло.append(б, n);
  return дошло;
}

TEST(KanalКлиент, ЧужойКаналНеПолучаетНастройку) {
  ASSERT_FALSE(помощникУстановлен()) << "a helper service is installed in this prefix";
  Готово безСлужбы;
  EXPECT_EQ(чтоДошлоДоЧужого(безСлужбы), "") << "no byte of the configuration leaves";
  ASSERT_FALSE(безСлужбы);
  EXPECT_TRUE(безСлужбы.error().Текст().starts_with("служба помощника не найдена: "))
      << безСлужбы.error().Текст();

  // A helper service that exists but does not run: its process is not ours.
  Готово чужой;
  std::string дошло;
  {
    ВременнаяСлужба служба(L"ZELKPomoshchnik");
    ASSERT_TRUE(служба) << служба.ошибка();
    дошло = чтоДошлоДоЧужого(чужой);
  }
  EXPECT_EQ(дошло, "");
  ASSERT_FALSE(чужой);
  EXPECT_EQ(чужой.error().Текст(), "канал держит не служба помощника — настройку не отдаю");
}

class KanalСлужба : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(std::filesystem::path(win::шир(корневойКаталог())));
  }
  std::vector<std::string> журнал() {
    return строкиФайла(win::соединить(корневойКаталог(), "sputnik.log"));
  }
  std::vector<std::string> вызовыWireGuard() {
    return строкиФайла(записи_.путь() + "\\wireguard.jsonl");
  }
  // Serves one connection on the pair and returns the reply the client read.
  std::optional<kanal::Ответ> обслужитьОдно(const std::function<void(HANDLE)> &клиент,
                                            const Исполнитель &исполнить = исполнитьЗадание,
                                            const Охрана *охрана = nullptr) {
    Пара п;
    std::thread служба([&] { обслужить(п.сервер.get(), исполнить, охрана ? *охрана : охрана_); });
    клиент(п.клиент.get());
    std::optional<kanal::Ответ> ответ;
    if (const auto тело = kanal::Прочитать(читатель(п.клиент.get())))
      if (auto о = kanal::РазобратьОтвет(*тело)) ответ = *о;
    служба.join();
    return ответ;
  }

  ВременныйКаталог данные_, записи_;
  // This process is the client: its own user is the owner.
  const Охрана охрана_{sidУстановщика().value_or("")};
  ДругаяПапка programdata_{win::Папка::ОбщиеДанные, данные_.путь()};
  Переменная zapisi_{"ZELK_ZAPISI", записи_.путь()};
};

TEST_F(KanalСлужба, ЗаданиеПроверяетсяДоДела) {
  const osnova::Тайна сPostUp = std::string(годная) + "PostUp = calc.exe\n";
  const auto отказ = konfig::Proverit(сPostUp);
  ASSERT_TRUE(отказ);
  const struct {
    const char *имя;
    kanal::Запрос запрос;
    std::string ошибка;
  } случаи[] = {
      {"PostUp", {1, "podnyat", "a-1", сPostUp}, *отказ},
      {"без настройки", {1, "podnyat", "a-2", ""}, "настройка не передана"},
      {"версия", {2, "opustit", "a-3", ""}, "версия запроса 2 не поддерживается"},
      {"неизвестное", {1, "PODNYAT", "a-4", годная}, "неизвестное задание"},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.имя);
    const auto ответ =
        обслужитьОдно([&](HANDLE h) { ASSERT_TRUE(kanal::Записать(писатель(h), с.запрос)); });
    ASSERT_TRUE(ответ);
    EXPECT_EQ(ответ->Метка, с.запрос.Метка) << "a refusal still carries the label";
    EXPECT_EQ(ответ->Ошибка, с.ошибка);
    // A request the channel accepts is refused by the action's own check.
    EXPECT_TRUE(естьСтрока(журнал(), с.запрос.Действие == "podnyat" && !с.запрос.Конфиг.empty() &&
                                             с.запрос.В == 1
                                         ? "канал: podnyat -> ошибка=\"" + с.ошибка + "\""
                                         : "канал: задание отвергнуто: " + с.ошибка));
  }
  EXPECT_FALSE(std::filesystem::exists(
      std::filesystem::path(win::шир(win::соединить(каталогСвоего(), "zelk.conf")))))
      << "nothing written";
  EXPECT_TRUE(вызовыWireGuard().empty()) << "no WireGuard command ran";
}

TEST_F(KanalСлужба, ОпуститьБезТуннеля) {
  ASSERT_FALSE(wireguardExe().empty());
  const auto ответ = обслужитьОдно([](HANDLE h) {
    ASSERT_TRUE(kanal::Записать(писатель(h), kanal::Запрос{1, "opustit", "b-1", ""}));
  });
  ASSERT_TRUE(ответ);
  EXPECT_EQ(ответ->Метка, "b-1");
  EXPECT_EQ(ответ->Ошибка, "") << "a tunnel that does not exist counts as lowered";
  const auto ж = журнал();
  EXPECT_TRUE(естьСтрока(ж, "канал: собеседник подключился"));
  EXPECT_TRUE(естьСтрока(ж, "канал: задание opustit"));
  EXPECT_TRUE(естьСтрока(ж, "канал: opustit -> ошибка=\"\""));
}

// Both bounded phases of a connection: a client that sends nothing, and one
// that sends its request and never reads the reply, are let go (the pipe has
// one instance: a client held for ever would stop the helper).
TEST_F(KanalСлужба, КлиентНеДержитСлужбу) {
  const struct {
    const char *что;
    bool шлёт;
    const char *вЖурнале;
  } случаи[] = {
      {"молчит", false, "канал: задание не прочитано: "},
      {"не читает ответ", true, "канал: ответ не дождался чтения: "},
  };
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    Пара п;
    if (с.шлёт) {
      ASSERT_TRUE(
          kanal::Записать(писатель(п.клиент.get()), kanal::Запрос{1, "opustit", "c-1", ""}));
    }
    std::atomic<bool> готово{false};
    std::thread служба([&] {
      обслужить(п.сервер.get(), исполнитьЗадание, охрана_);
      готово = true;
    });
    // Three times the client's time before the test gives up on the handler.
    for (int i = 0; i < 300 && !готово; ++i) Sleep(100);
    const bool отпустил = готово;
    if (!отпустил) п.клиент.сбросить();
    служба.join();
    EXPECT_TRUE(отпустил) << "the handler still waits after 30 s";
    EXPECT_TRUE(естьСтрока(журнал(), с.вЖурнале));
    if (с.шлёт) {
      EXPECT_TRUE(естьСтрока(журнал(), "канал: opustit -> ошибка=\"\""));
    }
  }
}

TEST_F(KanalСлужба, ВладелецКанала) {
  const auto sid = sidУстановщика();
  ASSERT_TRUE(sid);
  const struct {
    std::string содержимое;
    bool годен;
  } случаи[] = {
      {*sid, true},       {" " + *sid + "\r\n", true}, {"", false},
      {"   \r\n", false}, {"S-1-5-xyz", false},        {std::string(300, 'S'), false},
  };
  for (const auto &с : случаи) {
    std::ofstream(std::filesystem::path(win::шир(путьВладельца())), std::ios::binary)
        << с.содержимое;
    const auto в = прочитатьВладельца();
    EXPECT_EQ(static_cast<bool>(в), с.годен) << с.содержимое;
    if (с.годен)
      EXPECT_EQ(*в, *sid);
    else
      EXPECT_EQ(в.error().Текст(), "SID владельца неверен") << с.содержимое;
  }
  DeleteFileW(win::шир(путьВладельца()).c_str());
  std::atomic<bool> стоп{false};
  слушатьКанал(стоп, исполнитьЗадание); // returns at once without an owner
  EXPECT_TRUE(естьСтрока(журнал(), "канал не открыт: "));
}

TEST_F(KanalСлужба, ИмяЗанятоДругим) {
  const auto sid = sidУстановщика();
  ASSERT_TRUE(sid);
  ASSERT_TRUE(записатьВладельца(*sid));
  // One instance only: Wine ignores the first-instance flag and refuses the
  // listener's pipe for the instance limit alone; Windows refuses either way.
  win::Файл чужой(CreateNamedPipeW(имяКанала, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   65544, 65544, 0, nullptr));
  ASSERT_TRUE(чужой);
  std::atomic<bool> стоп{false};
  std::atomic<bool> вернулся{false};
  std::thread т([&] {
    слушатьКанал(стоп, исполнитьЗадание);
    вернулся = true;
  });
  for (int i = 0; i < 50 && !вернулся; ++i) Sleep(100);
  if (!вернулся) {
    // Unblock the listener so that the test ends.
    стоп = true;
    win::Файл к(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                            nullptr));
  }
  т.join();
  EXPECT_TRUE(вернулся) << "the first pipe must be new: another owner makes the listener give up";
  EXPECT_TRUE(естьСтрока(журнал(), "канал не создан: "));
}

TEST_F(KanalСлужба, СлушательОтвечаетИОстанавливается) {
  const auto sid = sidУстановщика();
  ASSERT_TRUE(sid);
  ASSERT_TRUE(записатьВладельца(*sid));
  std::atomic<bool> стоп{false}, вернулся{false};
  std::thread т([&] {
    слушатьКанал(стоп, исполнитьЗадание);
    вернулся = true;
  });
  win::Файл к;
  for (int i = 0; i < 50 && !к; ++i) {
    к.сбросить(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr));
    if (!к) Sleep(100);
  }
  ASSERT_TRUE(к) << win::текстОшибки(GetLastError());
  const Готово итог = обменяться(к.get(), "opustit", "");
  EXPECT_TRUE(итог) << итог.error().Текст();
  к.сбросить();
  стоп = true;
  // Each instance checks the stop between its connections: one more
  // connection apiece ends the listener.
  for (int i = 0; i < 100 && !вернулся; ++i) {
    win::Файл ещё(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    if (!ещё) Sleep(50);
  }
  т.join();
  EXPECT_TRUE(вернулся);
}

// The identity as Wine gives it: both tokens name this process's user.
// Wine hands the server its own token on impersonation, so that only the
// opening process's token can differ here (the scenarios show that road).
TEST_F(KanalСлужба, КлиентОпознаётсяПоОбоимЖетонам) {
  Пара п;
  ASSERT_TRUE(kanal::ЗаписатьТело(писатель(п.клиент.get()), "{}"));
  ASSERT_TRUE(kanal::Прочитать(читатель(п.сервер.get())));
  const auto кто = собеседникиКанала(п.сервер.get());
  ASSERT_TRUE(кто) << кто.error().Текст();
  ASSERT_EQ(кто->size(), 2u);
  for (const auto &с : *кто) EXPECT_EQ(с.Sid, охрана_.владелец);
}

// The refusal reaches the client with its label, the action does not run,
// and the service journals one line; the rule itself is kanal::Допуск's.
TEST_F(KanalСлужба, ЧужомуОтказ) {
  const kanal::Собеседник свой{охрана_.владелец, false}, чужой{"S-1-5-21-7-7-7-1001", false},
      админ{"S-1-5-21-7-7-7-500", true};
  using Кто = Итог<std::vector<kanal::Собеседник>>;
  const struct {
    const char *что;
    Кто кто;
    std::string вЖурнале; // empty: served
  } случаи[] = {
      {"владелец", Кто(std::vector{свой, свой}), ""},
      {"администратор", Кто(std::vector{админ, админ}), ""},
      {"другой пользователь", Кто(std::vector{чужой, чужой}),
       "канал: собеседник отвергнут (S-1-5-21-7-7-7-1001, S-1-5-21-7-7-7-1001): помощник служит "
       "только пользователю, который его установил, и администраторам"},
      {"процесс другого пользователя", Кто(std::vector{свой, чужой}),
       "канал: собеседник отвергнут (" + охрана_.владелец + ", S-1-5-21-7-7-7-1001): "},
      {"не опознан", Сбой("жетон процесса: Access denied."),
       "канал: собеседник отвергнут (жетон процесса: Access denied.): помощник служит"},
  };
  int n = 0;
  for (const auto &с : случаи) {
    SCOPED_TRACE(с.что);
    int исполнено = 0;
    const Исполнитель считать = [&](const kanal::Запрос &) -> Готово {
      ++исполнено;
      return {};
    };
    const Охрана охрана{охрана_.владелец, [&](HANDLE) { return с.кто; }};
    const kanal::Запрос запрос{1, "podnyat", "e-" + std::to_string(++n), годная};
    const auto ответ = обслужитьОдно(
        [&](HANDLE h) { ASSERT_TRUE(kanal::Записать(писатель(h), запрос)); }, считать, &охрана);
    ASSERT_TRUE(ответ);
    EXPECT_EQ(ответ->Метка, запрос.Метка);
    EXPECT_EQ(ответ->Ошибка, с.вЖурнале.empty() ? "" : kanal::ЧужойПользователь.Текст());
    EXPECT_EQ(исполнено, с.вЖурнале.empty() ? 1 : 0);
    if (!с.вЖурнале.empty()) {
      EXPECT_TRUE(естьСтрока(журнал(), с.вЖурнале));
    }
  }
  // Only the refused connections left a refusal in the journal.
  int отказов = 0;
  for (const auto &с : журнал()) отказов += с.find("собеседник отвергнут") != std::string::npos;
  EXPECT_EQ(отказов, 3);
}

// A process of the session that creates the pipe's name in a loop, every
// way it can, while the owner's clients come and go. The name is never free
// and no instance is left over: the squatter makes none and reads nothing.
// Wine shows the instance limit; the DACL that keeps other users from making
// an instance on Windows it does not enforce.
TEST_F(KanalСлужба, ЗахватчикИмениНичегоНеПолучает) {
  ASSERT_TRUE(записатьВладельца(охрана_.владелец));
  std::atomic<int> исполнено{0};
  const Исполнитель считать = [&](const kanal::Запрос &) -> Готово {
    ++исполнено;
    return {};
  };
  std::atomic<bool> стоп{false}, вернулся{false};
  std::thread слушатель([&] {
    слушатьКанал(стоп, считать);
    вернулся = true;
  });
  const auto обмен = [] {
    auto труба = открытьКанал(std::chrono::milliseconds(5000));
    if (!труба) return Готово(Сбой(труба.error()));
    return обменяться(труба->get(), "opustit", "");
  };
  // The service holds the name before the squatter starts.
  for (int i = 0;
       i < 100 && !WaitNamedPipeW(имяКанала, 0) && GetLastError() == ERROR_FILE_NOT_FOUND; ++i)
    Sleep(50);
  const Готово первый = обмен();
  EXPECT_TRUE(первый) << первый.error().Текст();

  std::atomic<bool> хватит{false};
  std::atomic<int> попыток{0}, захватов{0}, получено{0};
  std::thread захватчик([&] {
    const DWORD флаги[] = {0, FILE_FLAG_FIRST_PIPE_INSTANCE};
    const DWORD экземпляров[] = {1, 2, PIPE_UNLIMITED_INSTANCES};
    for (int i = 0; !хватит; ++i) {
      win::Файл свой(CreateNamedPipeW(имяКанала, PIPE_ACCESS_DUPLEX | флаги[i % 2],
                                      PIPE_TYPE_BYTE | PIPE_WAIT, экземпляров[i % 3], 65544, 65544,
                                      0, nullptr));
      ++попыток;
      if (!свой) continue;
      ++захватов;
      // Held a moment to catch the next client.
      Sleep(20);
      DWORD есть = 0;
      if (PeekNamedPipe(свой.get(), nullptr, 0, nullptr, &есть, nullptr) && есть > 0) ++получено;
    }
  });
  std::vector<std::string> сбои;
  for (int i = 0; i < 30; ++i)
    if (const Готово г = обмен(); !г) сбои.push_back(г.error().Текст());
  хватит = true;
  захватчик.join();

  стоп = true;
  for (int i = 0; i < 100 && !вернулся; ++i) {
    win::Файл ещё(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                              nullptr));
    if (!ещё) Sleep(50);
  }
  слушатель.join();
  EXPECT_TRUE(сбои.empty()) << сбои.size() << " failed, first: " << сбои.front();
  EXPECT_EQ(исполнено, 31 - static_cast<int>(сбои.size()) - !первый);
  EXPECT_GT(попыток, 30) << "the squatter ran alongside the clients";
  EXPECT_EQ(захватов, 0);
  EXPECT_EQ(получено, 0);
}

TEST(KanalПараметры, ЛокальныйОдинНовый) {
  const ПараметрыКанала первый = параметрыКанала(true), потом = параметрыКанала(false);
  EXPECT_TRUE(первый.открытие & FILE_FLAG_FIRST_PIPE_INSTANCE);
  EXPECT_FALSE(потом.открытие & FILE_FLAG_FIRST_PIPE_INSTANCE);
  for (const auto &п : {первый, потом}) {
    EXPECT_TRUE(п.режим & PIPE_REJECT_REMOTE_CLIENTS);
    EXPECT_EQ(п.открытие & PIPE_ACCESS_DUPLEX, static_cast<DWORD>(PIPE_ACCESS_DUPLEX));
    EXPECT_EQ(п.экземпляров, 2u);
    EXPECT_EQ(п.вывод, 65544u);
    EXPECT_EQ(п.ввод, 65544u);
  }
  const std::string sid = "S-1-5-21-1-2-3-1001";
  EXPECT_EQ(sddlКанала(sid), "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;S-1-5-21-1-2-3-1001)");
  EXPECT_EQ(sddlЗаданий(sid),
            "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;S-1-5-21-1-2-3-1001)");
}
