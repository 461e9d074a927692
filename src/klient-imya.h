// The account holder's name and number, as the service reports them.
#pragma once

#include <cstdint>
#include <string>

#include "store.h"

// Keeps them in the state; saves only when they changed.
void запомнитьКлиента(State &s, const std::string &имя, std::int64_t номер);
