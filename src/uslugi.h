// Sign-in by the bot's one-time code, the device tag, and the token that every
// account command obtains through one road.
#pragma once

#include <string>
#include <string_view>

#include "obshchee.h"
#include "store.h"
#include "osnova/tayna.h"

// The device tag of the state; created (16 random bytes as hex) and saved at
// once on first need, never changed afterwards.
std::string признакУстройства(State &s);
// The code as the server expects it: no surrounding white space, upper case.
std::string кодДляВхода(std::string_view код);
// The whole sign-in: token, selected service, client name.
Готово войтиПоКоду(const std::string &код);
// The unsealed token; without one the action stops with the sign-in hint
// (on the command line) or for the sign-in window (in the tray).
osnova::Тайна токен(const State &s);
