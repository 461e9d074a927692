// What the window's parts share: the view's remembered facts, the handlers
// and the live line. Inside the window only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operacii.h"

// The period traffic text of the last good daily-traffic answer.
std::string трафикЗаПериод();
// The services of the last valid view, in list order.
std::vector<Service> запомненныеУслуги();
// The whole roubles missing at the last drawing.
std::int64_t запомненнаяНехватка();
// The handlers of the buttons and lists.
void связьИзОкна();
void входИзОкна();
void обновлениеИзОкна();
void отчётИзОкна();
void выборУслугиИзОкна();
void добавитьПрограммуИзОкна();
void убратьПрограммуИзОкна();
void подборИзОкна();
void оплатаИзОкна();
void перерисоватьПрограммы();
// The live line's loop, and the reset of its slow-link watch.
void живаяСвязь();
void сброситьМедленные();
std::int64_t откликСервера();
