// The command `состояние`: the account, the selected service, its key, the
// tunnel, the route and autostart, as far as they can be known.
#pragma once

#include <string>

#include "operacii.h"
#include "store.h"

// The key line of the selected service.
std::string строкаКлюча(const State &s);
void команда_состояние();
