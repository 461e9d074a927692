// Revocation by the server and forgetting this computer.
#pragma once

#include <string>

#include "obshchee.h"

std::string путьМеткиОтзыва();
// True when the error was the server's revocation signal and was acted upon.
bool закрытьПоОтзыву(const Ошибка &ошибка);
// The full wipe: tunnel, issued configurations, token, keys, selection.
void стеретьВсё();
// Clears the state and removes the mark; false when the state was not saved.
bool довестиОтзыв();
// At tray start: finishes a wipe that was interrupted.
void доделатьОтзывЕслиНадо();
// Forgets the token only.
void стеретьТолькоВход();
void команда_выход();
