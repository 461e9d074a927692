// The fixed layouts of the account commands: the services table, the
// server's analysis, the traffic history, the status command's account lines.
// Texts only: what the commands print, from the records the service sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "otvety/otvety.h"
#include "trafik/trafik.h"

namespace raskladka {

// Label, or Name when the label is empty.
std::string ПоказанноеИмя(const otvety::Service &с);
// "app" → "приложение" … ; anything else, an empty kind too, → "—".
std::string СловоВида(std::string_view вид);
// A date text that starts YYYY-MM-DD as DD.MM.YYYY; one of 9 bytes or fewer unchanged.
std::string ПоказаннаяДата(std::string_view срок);
// The client's name (or "Ваш VPN") and, with a number above 0, " · №" and the number.
std::string ЗаголовокСчёта(const std::string &имя, std::int64_t номер);
// Longer than предел characters: the first предел − 1 of them and "…".
std::string ОбрезатьДо(std::string_view текст, std::size_t предел);
// One line of the services table, with its line break.
std::string СтрокаУслуги(const otvety::Service &с, std::int64_t выбрана);
// The whole services listing of an account.
std::string ТекстУслуг(const otvety::Учётка &у, std::int64_t выбрана);
// The server's analysis of the connection, one line a finding.
std::string ТекстРазбора(const otvety::Разбор &р);
// A day YYYY-MM-DD as DD.MM; any other text unchanged.
std::string МеткаДня(std::string_view день);
// The number of "#" of a day's bar out of 20.
int ДлинаПолоски(std::int64_t байт, std::int64_t наибольший);
// 20 characters: ДлинаПолоски "#" and the rest ".".
std::string Полоска(std::int64_t байт, std::int64_t наибольший);
// The per-day history with its heading; the list must not be empty.
std::string ТекстТрафика(const std::vector<trafik::День> &дни);
// The balance line(s) of an account: the credit line when the balance is negative.
std::string СтрокаБаланса(double баланс);
// The lines about the selected service, or empty text when none is listed.
std::string ТекстВыбраннойУслуги(const otvety::Учётка &у, std::int64_t выбрана);

} // namespace raskladka
