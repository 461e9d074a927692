// Transfer rates as texts for the window and the tray.
#pragma once

#include <string>

namespace kachestvo {

// "512 Б/с", "300 КБ/с", "2.5 МБ/с", with binary units.
std::string Скорость(double байтВСекунду);

} // namespace kachestvo
