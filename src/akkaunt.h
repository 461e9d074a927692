// The account commands of the command line (sign-in, services, check,
// auto-renewal, traffic) and the fixed layouts they print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obshchee.h"
#include "operacii.h"
#include "store.h"

// ---- layout pieces (pure) ----

// Label, or Name when the label is empty.
std::string показанноеИмя(const Service &с);
// "app" → "приложение" … ; anything else, an empty kind too, → "—".
std::string словоВида(std::string_view вид);
// A date text that starts YYYY-MM-DD as DD.MM.YYYY; one of 9 bytes or fewer unchanged.
std::string показаннаяДата(std::string_view срок);
// The client's name (or "Ваш VPN") and, with a number above 0, " · №" and the number.
std::string заголовокСчёта(const std::string &имя, std::int64_t номер);
// Longer than предел characters: the first предел − 1 of them and "…".
std::string обрезатьДо(std::string_view текст, size_t предел);
// One line of the services table, with its line break.
std::string строкаУслуги(const Service &с, std::int64_t выбрана);
// The whole services listing of an account.
std::string текстУслуг(const Учётка &у, std::int64_t выбрана);
// The server's analysis of the connection, one line a finding.
std::string текстРазбора(const Разбор &р);
// A day YYYY-MM-DD as DD.MM; any other text unchanged.
std::string меткаДня(std::string_view день);
// The number of "#" of a day's bar out of 20.
int длинаПолоски(std::int64_t байт, std::int64_t наибольший);
// 20 characters: длинаПолоски "#" and the rest ".".
std::string полоска(std::int64_t байт, std::int64_t наибольший);
// The per-day history with its heading; the list must not be empty.
std::string текстТрафика(const std::vector<trafik::День> &дни);

// ---- commands ----

// The sign-in, then the services.
void команда_вход(const std::string &код);
void команда_услуги();
void команда_проверить();
void показатьРазборСервера();
void команда_автопродление(const std::string &слово);
void команда_трафик();

struct ВыбраннаяУслуга {
  std::int64_t usi = 0;
  std::string токен;
};
// The selected service and the token, or nothing after printing what is
// missing (through токен's own stop when not signed in).
std::optional<ВыбраннаяУслуга> услугаИВход(const State &s);
