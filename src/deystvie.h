// The tray's menu actions: one at a time, each click in its entry's own task,
// and the one-time sign-in prompt. Below the menu and its works, which both use it.
#pragma once

#include <functional>

#include "win/lotok.h"

// Runs fn unless another menu action runs; a click meanwhile is dropped.
void действие(const std::function<void()> &fn);
// A task that runs fn through действие.
void действиеВФоне(std::function<void()> fn);
// Every click on the entry runs fn in the entry's own task, under the guard.
void приНажатии(lotok::Пункт пункт, std::function<void()> fn);
// The tray has ended: its entries' handlers go, and a task serving one ends.
void забытьНажатия();
// Sets the entry's check mark.
void отметить(lotok::Пункт пункт, bool вкл);
// The window for a new sign-in code, once per run.
void спроситьКодРазОдин();
