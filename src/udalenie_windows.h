// Removing the program from the computer, and its entry in the system's list
// of installed programs.
#pragma once

// "удалить": the tray closed, the tunnel lowered and its service removed, the
// helper removed (one prompt), autostart, the desktop shortcut, the Path
// entry, the Apps entry and the program's folder (after this program has
// ended); the account's local data too, unless оставитьВход. Every step goes
// on after a failure; the last line says what is left and why.
void команда_удалить(bool оставитьВход);
// The per-user entry under Apps ("Программы и компоненты") for the program
// in this folder; written anew by every installation.
void команда_запись_приложений();
