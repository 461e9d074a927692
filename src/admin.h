// Elevated execution through the consent prompt, and the prompt-free sections
// of background work.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "obshchee.h"

// The error of a prompt suppressed during background work; recognised by identity.
extern const Ошибка нужноСогласие;

// Runs the program elevated ("runas"), waits for it and returns its exit code.
Итог<int> запуститьСПравами(const std::string &программа,
                            const std::vector<std::string> &аргументы);
// The same for this very executable.
Итог<int> черезСебяСПравами(const std::vector<std::string> &аргументы);
// Runs fn with elevation prompts suppressed (also while it crashes).
void безОкнаПрав(const std::function<void()> &fn);
// Ends an elevated sub-command with its code, after the journal went out.
[[noreturn]] void выйти(int код);
