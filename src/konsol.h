// The process entry: the start (console, DPI, the hooks of the low parts)
// and the command table with its usage text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "obshchee.h"

using Обработчик = std::function<void(const Аргументы &)>;

struct Команда {
  std::string имя;
  std::string псевдоним; // empty when the command has none
  Обработчик обработчик;
  // Runs as LocalSystem or elevated (the service, its installation, the
  // tunnel sub-commands): such a run leaves the user's files alone.
  bool сПравами = false;
};

// Fills the command table, the hidden sub-commands included; runs once
// before the entry point.
void заполнитьТаблицуКоманд();
// Adds a command to the table.
void добавитьКоманду(std::string имя, std::string псевдоним, Обработчик обработчик,
                     bool сПравами = false);
const Команда *найтиКоманду(std::string_view имя);

// Gives fatal and the journal what they need from the parts above them (the
// message box, the notification, the cloud upload); once, at start.
void поставитьХуки();

// Declares DPI awareness and reads the system DPI.
// The program's clock, from the dev build's setting (none in a release).
void завестиЧасы();
void объявитьDPI();

// Runs the program with the arguments after its name.
void точкаВхода(const Аргументы &аргументы);

bool присоединитьКонсоль();
void нарядитьКонсоль();
// The first argument as a service number (0 when absent or no number); digits
// too long for any service end the command through fatal.
std::int64_t аргЧисло(const Аргументы &а);
std::string аргСтрока(const Аргументы &а);
std::string текстПомощи();
void помощь();

void команда_версия(const Аргументы &);
