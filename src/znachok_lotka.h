// The tray's icon: an ICO file of four images (16, 20, 24 and 32 pixels,
// 32 bits), drawn at build time by src/res/znachok.py.
#pragma once

#include <string_view>

std::string_view значокЛотка();
