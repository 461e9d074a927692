// The checks of a downloaded release file: its digest and both signatures.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "obnova/obnova.h"
#include "osnova/oshibka.h"

namespace obnova {

// Why a downloaded file is refused: the event for the service and the reason
// for the user and the journal.
struct Отказ {
  std::string Событие;
  std::string Причина;
};

// The two signature checks, replaceable as a pair (another key in tests).
struct Проверки {
  // (digest hex, release signature base64)
  std::function<osnova::Готово(std::string_view, std::string_view)> выпуска;
  // (platform, version, file name, digest hex, version signature base64)
  std::function<osnova::Готово(std::string_view, std::string_view, std::string_view,
                               std::string_view, std::string_view)>
      версии;

  // отпечаток is the digest computed from the downloaded bytes.
  std::optional<Отказ> Скачанное(std::string_view платформа, std::string_view версия,
                                 std::string_view имя, std::string_view отпечаток,
                                 const Файл &файл) const;
};

} // namespace obnova
