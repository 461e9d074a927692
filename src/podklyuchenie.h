// Raising the tunnel, and the connect and disconnect commands.
#pragma once

#include <cstdint>
#include <string>

#include "obshchee.h"
#include "osnova/tayna.h"
#include "operacii.h"
#include "store.h"

// The distinguished outcome of a helper road that cannot be used: the raise
// goes on the direct road without reporting a helper failure.
extern const Ошибка помощникНеУстановлен;

// Completes the issued configuration with the key, checked as the helper checks it.
Итог<osnova::Тайна> подготовить(const std::string &путьКонфигурации, const std::string &ключ);
// Writes the completed text to "zelk.conf" for the roads that read a file.
Итог<std::string> записатьПодготовленную(const osnova::Тайна &полный);
Готово поднятьЧерезПомощника(const osnova::Тайна &полный);
Готово установитьСПравами(const std::string &подготовленный);
Готово поднять(const std::string &путьКонфигурации, const std::string &ключ);

// The stage at which a move onto a new configuration failed: "ключ",
// "проверка", "сохранить" or "поднять". Carried by the error, whose text is
// the cause's. Before "сохранить" nothing has changed.
struct ошибкаПерехода {
  std::string этап;
};
// Moves the service onto a newly issued configuration (after an entry switch):
// the configuration is checked as the raise would check it before it is stored.
Готово перейтиНаКонфигурацию(State &s, std::int64_t usi, const Pair &пара, const Binding &привязка);

// At tray start: the wanted tunnel's service started again, never with a prompt
// and never asking the server.
void автоподнятьПриСтарте();

void команда_подключить(std::int64_t n);
void команда_отключить();
