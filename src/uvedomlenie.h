// Toasts through PowerShell, message boxes, and the restart of the tray.
#pragma once

#include <string>

// Shows a toast; never fails to the caller (a failure costs a journal line).
void уведомить(const std::string &заголовок, const std::string &текст);
// The toast "ZELK" with the text, once per key in this process.
void уведомитьПроВерсиюОдинРаз(const std::string &ключ, const std::string &текст);
// The toast script for a title and a text, as PowerShell receives it.
std::string скриптУведомления(const std::string &заголовок, const std::string &текст);
// Modal message boxes with the warning or the information icon.
void показатьОшибку(const std::string &текст);
void показатьИнфо(const std::string &текст);
// Starts a fresh tray process and ends this one.
void перезапуститьСебя();
