// The account commands of the command line: sign-in, services, check,
// auto-renewal, traffic. Their layouts are the raskladka package's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obshchee.h"
#include "operacii.h"
#include "store.h"
#include "osnova/tayna.h"

// The sign-in, then the services.
void команда_вход(const std::string &код);
void команда_услуги();
void команда_проверить();
void показатьРазборСервера();
void команда_автопродление(const std::string &слово);
void команда_трафик();

struct ВыбраннаяУслуга {
  std::int64_t usi = 0;
  osnova::Тайна токен;
};
// The selected service and the token, or nothing after printing what is
// missing (through токен's own stop when not signed in).
std::optional<ВыбраннаяУслуга> услугаИВход(const State &s);
