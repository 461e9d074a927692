// The service's API operations: one function each, with the records they read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "trafik/trafik.h"

struct Service {
  std::int64_t Usi = 0;
  std::string Name;
  std::string Label;
  std::string Status;
  std::string Expire;
  std::string Group;
  bool Connectable = false;
  std::string Entry;
  std::string Kind;
  std::string Устройство;
  bool Автопродление = true;
};

struct Binding {
  std::int64_t ServiceID = 0;
  std::string DeviceID;
  std::int64_t Generation = 0;
  std::string PublicKey;
  std::string Config;
};

struct Разбор {
  std::string Вывод;
  bool НаСвязи = false;
  std::int64_t РукопожатиеСек = 0;
  bool ЕстьРукопожатие = false;
  std::string Трафик;
  std::string Состояние;
};

struct Поручение {
  std::int64_t Номер = 0;
  std::string Что;
  std::string Параметр;
};

struct Учётка {
  std::vector<Service> услуги;
  std::string имя;
  std::int64_t номер = 0;
  double баланс = 0;
};

struct Вход {
  std::string токен;
  std::int64_t usi = 0;
};

struct Списание {
  std::string дата;
  double сумма = 0;
};

struct КлючЗарегистрирован {
  std::optional<Binding> привязка;
  std::int64_t поколение = 0;
  std::optional<Ошибка> ошибка;
};

struct Кто {
  std::string ip;   // the address the service sees
  std::string exit; // the expected exit through the tunnel; empty when unknown
};

// Reading rules for answer members: wrong types read as empty, 0 or the default.
std::string текстИз(const json &о, const char *ключ);
double числоИз(const json &о, const char *ключ);
std::int64_t целоеИз(const json &о, const char *ключ);
bool естьЧисло(const json &о, const char *ключ);
bool логичИз(const json &о, const char *ключ, bool поУмолчанию = false);
std::vector<json> спискомИз(const json &о, const char *ключ);

std::optional<Binding> bindingOf(const json &ответ);
Service serviceOf(const json &о);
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

// True when the route may be asked about now (see apiWhoami's hold).
bool стоитСпрашиватьМаршрут();
// Opens the link in the default browser; does not wait.
Готово открытьВБраузере(const std::string &ссылка);
