#include "dlitelnost_windows.h"

#include <ctime>

#include "chasy/chasy.h"
#include "store.h"
#include "vid/znachok.h"
#include "win/fayly.h"
#include "win/sistema.h"

std::string путьМеткиПодключения() {
  return win::соединить(stateDir(), "podklyucheno.metka");
}

void отметитьПодключение() {
  const std::string путь = путьМеткиПодключения();
  if (win::естьПуть(путь)) return;
  // Without a mark the tooltip only shows no connected-for time.
  (void)win::записатьФайл(путь, std::to_string(static_cast<long long>(chasy::СекундыUnix())));
}

void снятьОтметкуПодключения() {
  // A mark left behind only dates a tunnel that is down: the next raise writes it anew.
  (void)win::удалитьФайл(путьМеткиПодключения());
}

std::optional<std::chrono::seconds> держитсяС() {
  const auto текст = win::прочитатьФайл(путьМеткиПодключения());
  if (!текст) return std::nullopt;
  const auto секунд = vid::ДержитсяСекунд(*текст, chasy::СекундыUnix());
  if (!секунд) return std::nullopt;
  return std::chrono::seconds(*секунд);
}
