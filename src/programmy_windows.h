// Programs that may reach the internet only through the tunnel: one Windows
// Firewall rule per program blocks it on wired and wireless interfaces.
#pragma once

#include <string>
#include <vector>

// The PowerShell command that adds the rule of one program when it is missing.
std::string командаЗапрета(const std::string &путь);
// The PowerShell command that removes every rule of ours.
std::string командаСнятия();

void заперетьПрограммы(const std::vector<std::string> &пути);
void снятьВсеЗапреты();
// At every raise: rules made anew from the stored list; an empty list leaves
// the firewall alone.
void применитьСписокПрограмм();
// After an edit of the list: all rules removed, then the list's rules added.
void применитьСписокПрограммПослеПравки();
// The path the user picks in the open-file dialog; empty when cancelled.
std::string выбратьПрограмму();
