// The process entry: console, command table, usage text, fatal.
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
};

// Fills the command table; runs once before the entry point.
void заполнитьТаблицуКоманд();
// Adds a command to the table (also for the hidden sub-commands).
void добавитьКоманду(std::string имя, std::string псевдоним, Обработчик обработчик);
const Обработчик *найтиКоманду(std::string_view имя);

// Declares DPI awareness and reads the system DPI.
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
// Tray mode with the prompt-free counter above 0: failures must stay silent.
bool вФоне();

// Standard output and error, as UTF-8 bytes.
void вывести(std::string_view текст);
void вывестиОшибку(std::string_view текст);

// A status line: one line on standard output (the tray also shows it in its
// status item once the tray exists).
void сообщить(const std::string &текст);

void команда_версия(const Аргументы &);
