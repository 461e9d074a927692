// Link supervision.
#pragma once

#include <string>

// Tells the user once that the link is lost (until it is back).
void уведомитьОбОбрыве(const std::string &текст);
