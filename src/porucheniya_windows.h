// Tasks the service queues for this computer: the tray polls for them, runs
// each one and reports a short result. The same poll tells the tray that the
// computer was unlinked or signed out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// How long the poll waits before each pass.
inline constexpr std::chrono::seconds паузаПоручений{45};

// The poll on the process's schedule: a pass after each pause; the tray starts it once.
void сторожитьПоручения();
// One pass: fetches the tasks, runs them in order, reports each result.
void выполнитьПоручения();
// Runs one task; the result text for the service.
std::string исполнить(std::int64_t номер, const std::string &что, const std::string &параметр);
// Runs fn; the text of its crash, or empty text when it returned.
std::string безПаники(const std::function<void()> &fn);
