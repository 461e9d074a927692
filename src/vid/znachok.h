// The tray's texts: the status line and the icon's tooltip, the services
// submenu and the balance entry, the expiry warning and the connection mark.
// Pure: the time is an argument.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "srok/srok.h"

namespace vid {

// At most n characters (not bytes): a longer text keeps n − 1 and gains "…".
std::string Короче(std::string_view текст, std::size_t n);
// A first latency worth advising another entry about.
bool МедленныйОтклик(std::int64_t мс);
// The status line: verdict 0 none, 1 through the exit, 2 past the tunnel;
// latency 0 when there is none.
std::string СтрокаЗначка(bool работает, int вердикт, std::int64_t откликМс);
// "ZELK — " and the status, then the lines that are known.
std::string ПодсказкаЗначка(const std::string &статус, const std::string &вход,
                            const std::string &оплаченоДо, const std::string &подключено);

// The services submenu: the entry's title, what the service is for, and its
// paid-until date as DD.MM.YYYY.
std::string НазначениеУслуги(std::string_view kind);
std::string ЗаголовокУслуги(std::int64_t usi, const std::string &label, const std::string &name,
                            std::string_view kind);
std::string СрокУслуги(std::string_view expire);
// Who the account is: the client name or "Ваш VPN", and the number when known.
std::string КтоЭто(const std::string &имя, std::int64_t номер);
// The balance entry's title, the balance in roubles rounded halves away from zero.
std::string ЗаголовокБаланса(const std::string &кто, double баланс);

// The expiry warning's text for the days left, and whether it is due now
// given the last one (Unix seconds, 0 for none): at most one per 24 hours.
std::string ТекстОСроке(std::int64_t дней);
std::optional<std::string> ПредупреждениеОСроке(std::string_view expire, srok::Момент сейчас,
                                                std::int64_t последнее);

// The connection mark: seconds since the moment it holds, when it holds one
// (a positive decimal, white space around it allowed) and that is not ahead.
std::optional<std::int64_t> ДержитсяСекунд(std::string_view метка, std::int64_t сейчас);

} // namespace vid
