// A tray that comes back: when the tray process dies of a fault (a hardware
// fault, an uncaught exception, std::terminate), it starts a fresh tray on its
// way out, at most three times in an hour. A "Закрыть", ending the task by
// hand, a restart for an update and a logoff end the process by other roads
// and never come here.
#pragma once

#include <string>

#include "obshchee.h"

// How a tray started by the program itself is told apart from one the user
// started: after a crash (with the restarts so far) or by an update's hand-over.
inline constexpr char ключВозрождений[] = "--после-сбоя";
inline constexpr char ключПередачи[] = "--передача";

// The tray's start: the restarts before this copy ("--после-сбоя t1,t2").
void запомнитьВозрождения(const Аргументы &аргументы);
// The tray's menu is up. Until then a fault is left to the update's guard:
// a new version that dies at start is rolled back, not restarted.
void значокПоднят();
// The crash filter's hook; does nothing outside the tray.
void поднятьЗаменуЗначка(const std::string &причина);

// Dev builds: "zelk test-crash av|exception|terminate|fatal" asks the running
// tray to die that way, so that the way back can be tried.
// The release build listens for nothing and has no such command.
void слушатьИспытанияСбоя();
#ifdef ZELK_RAZRABOTKA
int команда_испытатьСбой(const Аргументы &аргументы);
#endif
