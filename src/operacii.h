// The service's API operations: one function each, with the records they read.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "otvety/otvety.h"
#include "trafik/trafik.h"
#include "osnova/tayna.h"

using otvety::Binding;
using otvety::bindingOf;
using otvety::Service;
using otvety::Поручение;
using otvety::Разбор;
using otvety::Учётка;

struct Вход {
  osnova::Тайна токен;
  std::int64_t usi = 0;
};

struct Списание {
  std::string дата;
  double сумма = 0;
};

struct [[nodiscard]] КлючЗарегистрирован {
  std::optional<Binding> привязка;
  std::int64_t поколение = 0;
  std::optional<Ошибка> ошибка;
};

struct Кто {
  std::string ip;   // the address the service sees
  std::string exit; // the expected exit through the tunnel; empty when unknown
};

// 32 lowercase hex digits of 16 random bytes.
std::string newOperationID();
// The computer's display name: the host name and " (Windows)".
std::string имяКомпьютера();

Итог<Вход> apiLink(const std::string &code, const std::string &device, const std::string &deviceID);
Итог<Учётка> apiMe(const std::string &token);
Итог<Списание> apiСписание(const std::string &token);
Итог<std::vector<trafik::День>> apiПоДням(const std::string &token);
Итог<bool> apiАвтопродление(const std::string &token, std::int64_t n, bool on);
Итог<Разбор> apiРазбор(const std::string &token, std::int64_t n);
std::int64_t apiВход(const std::string &token, std::int64_t n);
Итог<Binding> apiConfig(const std::string &token, std::int64_t n);
Итог<Binding> apiSwitch(const std::string &token, std::int64_t n, std::int64_t target);
КлючЗарегистрирован apiRegisterKey(const std::string &token, std::int64_t n,
                                   const std::string &publicKey,
                                   std::optional<std::int64_t> expected);
Итог<Кто> apiWhoami();
Итог<std::vector<Поручение>> apiПоручения(const std::string &token);
Итог<std::string> apiСсылкаОплаты(const std::string &token, std::int64_t amount);

// What the task poll does when the service asks for an update (the quick
// update); installed by the entry point.
void поставитьПризывОбновиться(std::function<void()> призыв);

// True when the route may be asked about now (see apiWhoami's hold).
bool стоитСпрашиватьМаршрут();
// Opens the link in the default browser; does not wait.
Готово открытьВБраузере(const std::string &ссылка);
