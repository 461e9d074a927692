// The command `состояние`: the account, the selected service, its key, the
// tunnel, the route and autostart, as far as they can be known.
#pragma once

#include <string>

#include "operacii.h"
#include "store.h"

// The balance line(s) of an account: the credit line when the balance is negative.
std::string строкаБаланса(double баланс);
// The lines about the selected service, or empty text when none is listed.
std::string текстВыбраннойУслуги(const Учётка &у, std::int64_t выбрана);
// The key line of the selected service.
std::string строкаКлюча(const State &s);
void команда_состояние();
