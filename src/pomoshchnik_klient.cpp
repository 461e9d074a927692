// The client's way to the helper: the pipe, and for an older helper without
// one, a task file in "sluzhba" and an answer file in "otvet" or "sluzhba".
#include "pomoshchnik_klient.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>

#include "kanal_klient.h"
#include "obnova/obnova.h"
#include "otkat.h"
#include "pomoshchnik_katalogi.h"
#include "pomoshchnik_ustanovka.h"
#include "win/fayly.h"
#include "win/ozhidanie.h"
#include "win/sistema.h"
#include "zhurnal.h"

namespace {

constexpr std::chrono::milliseconds шагОжидания{300};

// The configuration copy never outlives the call, whichever way it ends.
class КопияКонфига {
public:
  ~КопияКонфига() {
    // One that cannot be deleted now is written over by the next task.
    if (есть_) (void)win::удалитьФайл(путьКонфига());
  }
  void появилась() { есть_ = true; }

private:
  bool есть_ = false;
};

std::int64_t секундыUnix() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// An answer as an older helper writes it; absent keys read as empty.
std::optional<ОтветФайлом> разобратьОтвет(const std::string &текст) {
  const nlohmann::json j = nlohmann::json::parse(текст, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  ОтветФайлом о;
  for (const auto &[ключ, поле] : {std::pair{"metka", &о.метка}, std::pair{"oshibka", &о.ошибка}}) {
    const auto п = j.find(ключ);
    if (п == j.end() || п->is_null()) continue;
    if (!п->is_string()) return std::nullopt;
    *поле = п->get<std::string>();
  }
  if (const auto п = j.find("vremya"); п != j.end() && !п->is_null()) {
    if (!п->is_number_integer()) return std::nullopt;
    if (п->is_number_unsigned() &&
        п->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    о.время = п->get<std::int64_t>();
  }
  return о;
}

} // namespace

std::string путьЗадания() {
  return win::соединить(каталогПомощника(), "zadanie.json");
}

std::string путьКонфига() {
  return win::соединить(каталогПомощника(), "zelk.conf");
}

std::string путьОтвета() {
  return win::соединить(каталогОтвета(), "otvet.json");
}

std::string прежнийПутьОтвета() {
  return win::соединить(каталогПомощника(), "otvet.json");
}

std::optional<ОтветФайлом> прочитатьОтвет(const std::string &метка) {
  for (const std::string &путь : {путьОтвета(), прежнийПутьОтвета()}) {
    const auto текст = win::прочитатьФайл(путь);
    if (!текст) continue;
    const auto ответ = разобратьОтвет(*текст);
    if (!ответ || ответ->метка != метка) continue;
    // Users cannot delete in "otvet"; the older place is ours to clear, so
    // that the next task does not find this answer there.
    if (путь != путьОтвета()) (void)win::удалитьФайл(путь);
    return ответ;
  }
  return std::nullopt;
}

Готово черезФайлыЗа(const std::string &действие, const osnova::Тайна &конфиг,
                    std::chrono::seconds предел) {
  КопияКонфига копия;
  if (!конфиг.empty()) {
    // A partly written copy is a copy too.
    копия.появилась();
    if (auto записано = win::записатьФайл(путьКонфига(), конфиг); !записано)
      return СбойФ("помощник не принял настройку: %w", записано.error());
  }
  const std::string метка = новаяМетка();
  // An old answer that stays is told apart by its label.
  (void)win::удалитьФайл(прежнийПутьОтвета());
  nlohmann::ordered_json задание;
  задание["deystvie"] = действие;
  задание["vremya"] = секундыUnix();
  задание["metka"] = метка;
  if (auto записано = win::записатьФайл(путьЗадания(), задание.dump()); !записано)
    return СбойФ("помощник недоступен: %w", записано.error());

  std::optional<ОтветФайлом> ответ;
  if (win::ждатьПока([&] { return (ответ = прочитатьОтвет(метка)).has_value(); }, предел,
                     шагОжидания)) {
    if (!ответ->ошибка.empty()) return Сбой(ответ->ошибка);
    лог("помощник: %s выполнено", действие);
    return {};
  }
  return СбойФ("помощник не ответил за %s", Ф("%ds", предел.count()));
}

Готово черезФайлы(const std::string &действие, const osnova::Тайна &конфиг) {
  return черезФайлыЗа(действие, конфиг, пределФайлов);
}

bool помощникПрежний(std::string_view версияКопии) {
  // A copy without a readable version predates the mark, and so the pipe.
  if (версияКопии.empty()) return true;
  const auto с = obnova::Сравнить(версияКопии, перваяВерсияСКаналом);
  return !с.верно || с.знак < 0;
}

Готово черезПомощника(const std::string &действие, const osnova::Тайна &конфиг) {
  auto итог = черезКанал(действие, конфиг);
  if (итог || !итог.error().Есть(каналаНет)) return итог;
  // Our own helper reads no task files: one without its pipe (still
  // starting, or without its owner) would leave the caller waiting 25 s for
  // nothing, and the configuration lying in "sluzhba".
  const std::string версияКопии = версияФайла(путьСлужебнойКопии());
  if (!помощникПрежний(версияКопии)) {
    лог("помощник: канала нет, а служба версии %s файлов не читает", версияКопии);
    return Сбой(Ошибка("помощник недоступен: его канал не открыт").СПричиной(итог.error()));
  }
  лог("помощник: канала нет — прежняя служба, задание файлом");
  return черезФайлы(действие, конфиг);
}
