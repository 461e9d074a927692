// Stack traces for the crash guards. Every C++ throw records the stack of the
// throwing thread (the link wraps __cxa_throw), so a guard that catches the
// crash later can journal where it came from, not where it was caught.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// The stack recorded at the last throw on this thread, as text.
std::string стекПоследнегоБроска();
// The stack at the point of a hardware fault, from its context.
std::string стекИзКонтекста(const CONTEXT &контекст);

} // namespace win
