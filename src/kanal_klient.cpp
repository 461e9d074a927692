/*
 * Runs the client's side of one request to the helper service over its named pipe. черезКанал
 * opens the pipe with открытьКанал, has наДругомКонцеСлужба compare the pipe's server process with
 * the service's own, and only then lets обменяться send the configuration, so the order of these
 * calls decides who gets to see the private key. The label from новаяМетка ties the reply to its
 * request. A failure at one step is returned at once and the later steps do not run.
 */
#include "kanal_klient.h"

#include <algorithm>
#include <chrono>

#include "imena.h"
#include "kanal/kanal.h"
#include "win/fayly.h"
#include "win/sistema.h"
#include "win/srok.h"
#include "zhurnal.h"

const Ошибка каналаНет = Ошибка::Особая("канала помощника нет");

// Digits and one '-' stay within what kanal::ВернаяМетка accepts: 19 digits of nanoseconds, the
// dash and at most 10 digits of process id make 30 of the 64 permitted characters.
std::string новаяМетка() {
  const std::int64_t нс = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  return Ф("%d-%d", нс, GetCurrentProcessId());
}

Готово наДругомКонцеСлужба(HANDLE труба) {
  ULONG сервер = 0;
  if (!GetNamedPipeServerProcessId(труба, &сервер))
    return СбойФ("не узнать, кто держит канал: %w", win::системная());
  win::Служба менеджер(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!менеджер) return СбойФ("диспетчер служб недоступен: %w", win::системная());
  win::Служба служба(
      OpenServiceW(менеджер.get(), win::шир(службаПомощника).c_str(), SERVICE_QUERY_STATUS));
  if (!служба) return СбойФ("служба помощника не найдена: %w", win::системная());
  SERVICE_STATUS_PROCESS состояние{};
  DWORD n = 0;
  if (!QueryServiceStatusEx(служба.get(), SC_STATUS_PROCESS_INFO,
                            reinterpret_cast<BYTE *>(&состояние), sizeof состояние, &n))
    return Сбой(win::системная());
  // A service that is not running reports process id 0, so zero is refused before the two ids are
  // compared.
  if (состояние.dwProcessId == 0 || состояние.dwProcessId != сервер)
    return Сбой("канал держит не служба помощника — настройку не отдаю");
  return {};
}

Итог<win::Файл> открытьКанал(std::chrono::milliseconds ожидание) {
  const auto срок = std::chrono::steady_clock::now() + ожидание;
  bool былЗанят = false;
  for (;;) {
    // Identification only: the service may learn who we are, never act as us.
    win::Файл труба(CreateFileW(имяКанала, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (труба) return труба;
    const DWORD код = GetLastError();
    // Between two clients the service closes the instance and makes the next
    // one: a pipe that was busy a moment ago and is missing now comes back.
    const bool нет = код == ERROR_FILE_NOT_FOUND;
    if (нет && !былЗанят) return Сбой(каналаНет);
    if (!нет && код != ERROR_PIPE_BUSY)
      return СбойФ("помощник недоступен: %w", win::системная(код));
    const auto осталось = std::chrono::duration_cast<std::chrono::milliseconds>(
        срок - std::chrono::steady_clock::now());
    if (осталось.count() <= 0)
      return нет ? Сбой(каналаНет) : СбойФ("помощник недоступен: %w", win::системная(код));
    if (!былЗанят) лог("помощник: канал занят — жду его");
    былЗанят = true;
    // WaitNamedPipeW returns at once when no instance exists, so a missing pipe is polled every 50
    // ms instead. A successful wait reserves nothing: another client may take the instance first,
    // and the loop goes round again. осталось is above 0 here; a 0 would select the pipe's default
    // timeout.
    if (нет || !WaitNamedPipeW(имяКанала, static_cast<DWORD>(осталось.count())))
      Sleep(static_cast<DWORD>(std::min<std::int64_t>(50, осталось.count())));
  }
}

Готово черезКанал(const std::string &действие, const std::string &конфиг) {
  auto труба = открытьКанал(ожиданиеЗанятогоКанала);
  if (!труба) return Сбой(труба.error());
  if (auto своя = наДругомКонцеСлужба(труба->get()); !своя) return своя;
  return обменяться(труба->get(), действие, конфиг);
}

Готово обменяться(HANDLE труба, const std::string &действие, const std::string &конфиг) {
  // The whole exchange, the raise of the tunnel included, is bounded.
  win::СрокВвода срок(труба, std::chrono::seconds(25));
  const kanal::Запрос запрос{kanal::Версия, действие, новаяМетка(),
                             osnova::Тайна(std::string(конфиг))};
  const auto писать = [труба](const char *д, std::size_t n) {
    return win::записатьВсё(труба, {д, n});
  };
  if (auto з = kanal::Записать(писать, запрос); !з)
    return СбойФ("помощник не принял задание: %w", з.error());
  const auto тело = kanal::Прочитать(
      [труба](char *б, std::size_t n) { return win::прочитатьЧасть(труба, б, n); });
  if (!тело) return СбойФ("помощник не ответил: %w", тело.error());
  const auto ответ = kanal::РазобратьОтвет(*тело);
  // A refusal by the service carries our label too, so it passes this test and its own text
  // reaches the caller below.
  if (!ответ || ответ->Метка != запрос.Метка) return Сбой("помощник ответил не на наш запрос");
  if (!ответ->Ошибка.empty()) return Сбой(ответ->Ошибка);
  лог("помощник (канал): %s выполнено", действие);
  return {};
}
