#include "kanal_sluzhba.h"

#include <sddl.h>

#include "imena.h"
#include "osnova/tayna.h"
#include "pomoshchnik_katalogi.h"
#include "sputnik.h"
#include "win/fayly.h"
#include "win/ruchka.h"
#include "win/sistema.h"
#include "win/srok.h"
#include "win/stek.h"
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
          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65544,
          65544};
}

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
  for (bool первый = true; !остановка; первый = false) {
    const ПараметрыКанала п = параметрыКанала(первый);
    win::Файл труба(CreateNamedPipeW(имяКанала, п.открытие, п.режим, п.экземпляров, п.вывод, п.ввод,
                                     0, &атрибуты));
    if (!труба) {
      журналСпутника("канал не создан: %v", win::системная());
      // Somebody else owns the name: a client must never reach a stranger
      // through us, so the service goes on without a pipe.
      if (первый) return;
      Sleep(1000);
      continue;
    }
    if (!ConnectNamedPipe(труба.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
      журналСпутника("канал: подключение не удалось: %v", win::системная());
      continue;
    }
    обслужить(труба.get(), исполнить);
    DisconnectNamedPipe(труба.get());
  }
}

void обслужить(HANDLE труба, const Исполнитель &исполнить) {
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
