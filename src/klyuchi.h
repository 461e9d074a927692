// The computer's own tunnel key per service, and the configurations the
// server issues for it.
#pragma once

#include <cstdint>
#include <string>

#include "obshchee.h"
#include "operacii.h"
#include "store.h"
#include "osnova/tayna.h"

struct ПараКлючей {
  osnova::Тайна закрытый; // base64
  std::string открытый;   // base64
};

// A fresh X25519 pair; a failure of the random source ends the action.
ПараКлючей новаяПара();
// Whether the binding was issued for this computer's pair of service usi.
Готово сверить(const Binding &привязка, std::int64_t usi, const std::string &устройство,
               const Pair *пара);
// Writes the issued text to "zelk-<usi>.conf" and records it in the pair and the state.
Готово сохранитьКонфигурацию(State &s, std::int64_t usi, Pair пара, const Binding &привязка);
// The first key of a service: made, registered, sealed, its configuration stored.
void первыйКлюч(State &s, const std::string &токен, std::int64_t usi);
// Before a connect: the server's current configuration, checked and stored, or
// the stored one when the server cannot be reached.
void освежитьКонфигурацию(State &s, const std::string &токен, std::int64_t usi, const Pair &пара);
void команда_сменить_ключ(std::int64_t n);

// Deletes every issued configuration (and the prepared tunnel file).
void убратьВыданныеКонфигурации();
