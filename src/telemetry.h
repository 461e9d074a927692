// Telemetry: the upload of the cloud copy of the journal.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Sends one batch of journal lines; token is empty when signed out.
using ОтправкаЖурнала =
    std::function<void(const std::string &токен, const std::vector<std::string> &пакет)>;
// The service API layer installs the sender when it starts.
void задатьОтправкуЖурнала(ОтправкаЖурнала отправка);

// Ships and empties the cloud buffer. From fatal's own flush a state file that
// cannot be read is not a second fatal: the lines go without a token.
void слитьЛогВОблако(bool изФатальной = false);
