// A world for the watchdog: probes that answer as the test says, commands
// that only record what was done, and a clock that does not sleep: a sleep or
// the loop's wait only moves it on.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "obshchee.h"
#include "watchdog.h"

// The fields are the answers a test sets, and зависимости() wraps them into the callbacks the
// watchdog calls. Commands land in дела as text lines in the order they came, so a test can
// compare the whole sequence.
struct МирПрисмотра {
  bool туннель = true;
  // The answers of the polls that follow "sc start"; false once they run out.
  std::deque<bool> опросы;
  // Set by "sc start" and not reset here. Until then a tunnel that is down stays down, and опросы
  // is not consumed.
  bool запущена = false;
  Итог<Кто> кто = Кто{"10.66.0.2", "10.66.0.2"};
  std::string шлюз;
  bool пинг = true;
  // Nanoseconds: 40'000'000 is 40 ms.
  std::int64_t задержкаНс = 40'000'000;
  ВыборУслуги выбор{7, true};

  // Guards дела alone. The counters are atomic, but the plain answers are read without a lock, so
  // change them only while no other thread is using the callbacks.
  std::mutex м;
  std::vector<std::string> дела;
  std::atomic<int> проходов{0};
  // Milliseconds of the world's own clock.
  std::atomic<std::int64_t> часы{0};

  void записать(std::string что) {
    std::lock_guard з(м);
    дела.push_back(std::move(что));
  }
  // Takes the record and leaves it empty, so each call returns only what was done since the last
  // one.
  std::vector<std::string> взять() {
    std::lock_guard з(м);
    return std::exchange(дела, {});
  }

  // The callbacks hold a pointer to this object, so it must outlive whoever uses them.
  ЗависимостиПрисмотра зависимости() {
    return {
        .спать =
            [this](std::chrono::milliseconds с) {
              записать(Ф("спать %d", с.count()));
              // The pause is both recorded and added to the clock, while .ждать only moves the
              // clock and leaves no line.
              часы += с.count();
            },
        .сейчас = [this] { return часы.load(); },
        .ждать = [this](std::chrono::milliseconds с) { часы += с.count(); },
        .проверитьВозврат = [this] { ++проходов; },
        .спрятатьМенеджер = [] {},
        .туннельРаботает =
            [this] {
              if (туннель) return true;
              // With опросы {false, true} after the start, the first call gives false and the
              // second true. That also sets туннель, so later calls answer true without taking
              // from the queue.
              if (!запущена || опросы.empty()) return false;
              const bool д = опросы.front();
              опросы.pop_front();
              if (д) туннель = true;
              return д;
            },
        .whoami = [this] { return кто; },
        .шлюз = [this] { return шлюз; },
        .пингует =
            [this](const std::string &х) {
              записать("ping " + х);
              return пинг;
            },
        .замерЗадержки = [this] { return задержкаНс; },
        .выбор = [this] { return выбор; },
        .запуститьСлужбу =
            [this] {
              запущена = true;
              записать("sc start");
            },
        .опустить =
            [this] { записать(Ф("опустить без подсказок=%v", protsess::безПодсказок.load() > 0)); },
        .подключить =
            [this](std::int64_t usi) {
              // The counter is read at the moment of the command, so the line shows whether
              // prompts were suppressed just then.
              записать(Ф("подключить %d без подсказок=%v", usi, protsess::безПодсказок.load() > 0));
            },
        .сменитьВход =
            [this] {
              записать(Ф("сменить вход без подсказок=%v", protsess::безПодсказок.load() > 0));
            },
        .журналWG = [this](std::int64_t usi) { записать(Ф("журнал WireGuard %d", usi)); },
        .событие = [this](const std::string &у, const std::string &и, const std::string &п,
                          std::int64_t usi) { записать(Ф("событие %s %s %q %d", у, и, п, usi)); },
        .сообщить = [this](const std::string &т) { записать("сообщить " + т); },
        .уведомить = [this](const std::string &з,
                            const std::string &т) { записать("уведомить " + з + ": " + т); },
    };
  }
};
