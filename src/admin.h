// Elevated execution through the consent prompt, and the prompt-free sections
// of background work.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "obshchee.h"

// The error of a prompt suppressed during background work; recognised by identity.
extern const Ошибка нужноСогласие;
// The error of an elevated run that outlived its deadline; recognised by identity.
extern const Ошибка правНеДождались;
// What the status line says while background work waits for the user's consent.
inline constexpr char текстСогласия[] = "Нужно согласие: нажмите «Подключить»";

// How long an elevated run may take once the user consented: the longest is
// the installation of WireGuard, well under a minute.
inline constexpr std::chrono::milliseconds срокПрав = std::chrono::minutes(5);

// Runs the program elevated ("runas"), waits for it (at most срок) and returns
// its exit code. In a prompt-free section nothing is started: the refusal is
// journalled, said on the status line, and the consent is marked as awaited.
Итог<int> запуститьСПравами(const std::string &программа, const std::vector<std::string> &аргументы,
                            std::chrono::milliseconds срок = срокПрав);
// The same for this very executable.
Итог<int> черезСебяСПравами(const std::vector<std::string> &аргументы,
                            std::chrono::milliseconds срок = срокПрав);
// Runs fn with elevation prompts suppressed in this task (also while it crashes).
void безОкнаПрав(const std::function<void()> &fn);
// Ends an elevated sub-command with its code, after the journal went out.
[[noreturn]] void выйти(int код);
