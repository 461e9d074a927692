#include "kanal_sluzhba.h"

#include <sddl.h>

#include <mutex>
#include <thread>

#include "imena.h"
#include "osnova/tayna.h"
#include "pomoshchnik_katalogi.h"
#include "sputnik.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/srok.h"
#include "win/stek.h"
#include "win/zheton.h"
#include "zhurnal.h"

namespace {

// The reply out and read by the client, within the client's time: one that
// never reads must not hold the only instance of the pipe.
void ответить(HANDLE труба, const kanal::Ответ &о) {
  win::СрокВвода срок(труба, срокКлиента);
  const auto писать = [труба](const char *д, std::size_t n) {
    return win::записатьВсё(труба, {д, n});
  };
  if (auto з = kanal::Записать(писать, о); !з) {
    журналСпутника("канал: ответ не записан: %v", з.error());
    return;
  }
  if (!FlushFileBuffers(труба))
    журналСпутника("канал: ответ не дождался чтения: %v", win::системная());
}

} // namespace

std::string sddlКанала(const std::string &sid) {
  return "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GRGW;;;" + sid + ")";
}

ПараметрыКанала параметрыКанала(bool первый) {
  return {PIPE_ACCESS_DUPLEX | (первый ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0u),
          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
          экземпляровКанала, 65544, 65544};
}

Итог<std::vector<kanal::Собеседник>> собеседникиКанала(HANDLE труба) {
  std::vector<kanal::Собеседник> кто;
  const auto опознать = [&кто](Итог<win::Ручка> жетон) -> Готово {
    if (!жетон) return Сбой(жетон.error());
    auto sid = win::пользовательЖетона(жетон->get());
    if (!sid) return Сбой(sid.error());
    auto админ = win::администраторВЖетоне(жетон->get());
    if (!админ) return Сбой(админ.error());
    кто.push_back({std::move(*sid), *админ});
    return {};
  };
  if (auto г = опознать(win::жетонКлиентаКанала(труба)); !г)
    return СбойФ("жетон канала: %w", г.error());
  if (auto г = опознать(win::жетонПроцессаКлиента(труба)); !г)
    return СбойФ("жетон процесса: %w", г.error());
  return кто;
}

namespace {

// One instance's connections, one after another, until the stop. The
// instance is disconnected and connected again, never closed.
void принимать(HANDLE труба, const std::atomic<bool> &остановка, const Исполнитель &исполнить,
               const Охрана &охрана) {
  while (!остановка) {
    if (!ConnectNamedPipe(труба, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      // A client that came and went before the call leaves the instance to
      // be disconnected first.
      журналСпутника("канал: подключение не удалось: %v", win::системная());
      DisconnectNamedPipe(труба);
      Sleep(100);
      continue;
    }
    if (!остановка) обслужить(труба, исполнить, охрана);
    DisconnectNamedPipe(труба);
  }
}

} // namespace

void слушатьКанал(const std::atomic<bool> &остановка, const Исполнитель &исполнить) {
  const auto владелец = прочитатьВладельца();
  if (!владелец) {
    журналСпутника("канал не открыт: %v", владелец.error());
    return;
  }
  win::ЛокальнаяПамять сд;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(win::шир(sddlКанала(*владелец)).c_str(),
                                                            SDDL_REVISION_1, сд.куда(), nullptr)) {
    журналСпутника("права канала: %v", win::системная());
    return;
  }
  SECURITY_ATTRIBUTES атрибуты{sizeof атрибуты, сд.get(), FALSE};
  const auto создать = [&атрибуты](bool первый) {
    const ПараметрыКанала п = параметрыКанала(первый);
    return win::Файл(CreateNamedPipeW(имяКанала, п.открытие, п.режим, п.экземпляров, п.вывод,
                                      п.ввод, 0, &атрибуты));
  };
  win::Файл первый = создать(true);
  if (!первый) {
    // Somebody else owns the name: a client must never reach a stranger
    // through us, so the service goes on without a pipe.
    журналСпутника("канал не создан: %v", win::системная());
    return;
  }
  win::Файл второй = создать(false);
  if (!второй) журналСпутника("канал: второй экземпляр не создан: %v", win::системная());
  журналСпутника("канал открыт: экземпляров %d", второй ? 2 : 1);
  const Охрана охрана{*владелец};
  // Two clients may be connected at once; the tunnel is raised or lowered
  // for one at a time.
  std::mutex дело;
  const Исполнитель поОдному = [&](const kanal::Запрос &з) {
    std::lock_guard г(дело);
    return исполнить(з);
  };
  std::thread параллельный;
  if (второй)
    параллельный = std::thread(
        [&] { безопасно("канал", [&] { принимать(второй.get(), остановка, поОдному, охрана); }); });
  принимать(первый.get(), остановка, поОдному, охрана);
  if (параллельный.joinable()) параллельный.join();
}

void обслужить(HANDLE труба, const Исполнитель &исполнить, const Охрана &охрана) {
  try {
    журналСпутника("канал: собеседник подключился");
    // Reading the request is bounded; carrying it out is not (raising the
    // tunnel may take longer, and the client waits for it); the reply is
    // bounded again.
    std::optional<kanal::Разбор> разбор;
    {
      win::СрокВвода срок(труба, срокКлиента);
      auto тело = kanal::Прочитать(
          [труба](char *б, std::size_t n) { return win::прочитатьЧасть(труба, б, n); });
      if (!тело) {
        журналСпутника("канал: задание не прочитано: %v", тело.error());
        return;
      }
      разбор = kanal::Разобрать(*тело);
      // The request carries a private key.
      osnova::Стереть(*тело);
    }
    // Read first: Windows names the client only once something came from it.
    const auto кто = охрана.опознать(труба);
    const auto отказ = кто ? kanal::Допуск(*кто, охрана.владелец)
                           : std::optional<Ошибка>(kanal::ЧужойПользователь);
    if (отказ) {
      osnova::Стереть(разбор->запрос.Конфиг);
      std::string кого;
      if (кто)
        for (const auto &с : *кто) кого += (кого.empty() ? "" : ", ") + с.Sid;
      журналСпутника("канал: собеседник отвергнут (%s): %v", кто ? кого : кто.error().Текст(),
                     *отказ);
      ответить(труба, {разбор->запрос.Метка, отказ->Текст()});
      return;
    }
    if (разбор->ошибка) {
      журналСпутника("канал: задание отвергнуто: %v", *разбор->ошибка);
      ответить(труба, {разбор->запрос.Метка, разбор->ошибка->Текст()});
      return;
    }
    kanal::Запрос &з = разбор->запрос;
    журналСпутника("канал: задание %s", з.Действие);
    const Готово итог = исполнить(з);
    osnova::Стереть(разбор->запрос.Конфиг);
    const std::string ошибка = итог ? std::string() : итог.error().Текст();
    журналСпутника("канал: %s -> ошибка=%q", з.Действие, ошибка);
    ответить(труба, {з.Метка, ошибка});
  } catch (...) {
    журналСпутника("ПАНИКА в канале: %v\n%s", значениеСбоя(), win::стекПоследнегоБроска());
    ответить(труба, {"", "сбой помощника"});
    слитьСпутникСейчас();
  }
}
