// Revocation by the server and forgetting this computer.
#pragma once

#include <string>

#include "obshchee.h"

std::string путьМеткиОтзыва();
// True when the error was the server's revocation signal and was acted upon.
// токен is the sign-in the refused call was made with: a newer one stays.
bool закрытьПоОтзыву(const Ошибка &ошибка, const std::string &токен);
// What the mark of an unfinished wipe keeps of the refused sign-in.
std::string отпечатокВхода(const std::string &токен);
// The full wipe of the sign-in токен: tunnel, issued configurations, token,
// keys, selection. Nothing when another sign-in is stored by now.
void стеретьВсё(const std::string &токен);
// Clears the state of the sign-in with this отпечаток and removes the mark;
// false when the state was not saved or a newer sign-in stands.
bool довестиОтзыв(const std::string &отпечаток);
// At tray start: finishes a wipe that was interrupted.
void доделатьОтзывЕслиНадо();
// Forgets the token only, when it is still токен.
void стеретьТолькоВход(const std::string &токен);
void команда_выход();
