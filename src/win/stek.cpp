/*
 * Records and prints call stacks as lines of module name and offset. The wrapped __cxa_throw
 * stores the raw addresses in thread-local storage before the real throw, and стекПоследнегоБроска
 * formats them only when asked. стекИзКонтекста instead walks the frames itself from a saved CPU
 * context. Both share the limit of 48 frames and the formatting in текстом.
 */
#include "win/stek.h"

#include <psapi.h>

#include <typeinfo>

#include "osnova/format.h"
#include "win/sistema.h"

namespace {

constexpr int кадровМакс = 48;
thread_local void *кадры[кадровМакс];
thread_local int кадров = 0;

std::string строкаКадра(int номер, void *адрес) {
  HMODULE модуль = nullptr;
  // An address inside a module finds that module, and the unchanged reference count leaves nothing
  // to release.
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                             GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         static_cast<LPCWSTR>(адрес), &модуль) &&
      модуль) {
    wchar_t имя[MAX_PATH];
    const DWORD n = GetModuleFileNameW(модуль, имя, MAX_PATH);
    std::string путь = n ? win::узк(std::wstring_view(имя, n)) : "?";
    const size_t p = путь.find_last_of("\\/");
    if (p != std::string::npos) путь = путь.substr(p + 1);
    // The offset does not depend on where the module was loaded: address 0x7ff600001234 in a
    // module at 0x7ff600000000 prints as +0x1234.
    const auto смещение =
        reinterpret_cast<std::uintptr_t>(адрес) - reinterpret_cast<std::uintptr_t>(модуль);
    return osnova::Ф("  #%d %s+0x%x", номер, путь, static_cast<std::uint64_t>(смещение));
  }
  return osnova::Ф("  #%d 0x%x", номер,
                   static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(адрес)));
}

std::string текстом(void *const *к, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += '\n';
    s += строкаКадра(i, к[i]);
  }
  return s.empty() ? "  (стек пуст)" : s;
}

} // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void *, std::type_info *, void (*)(void *));
[[noreturn]] void __wrap___cxa_throw(void *объект, std::type_info *тип,
                                     void (*деструктор)(void *)) {
  // Skip this wrapper's own frame.
  кадров = RtlCaptureStackBackTrace(1, кадровМакс, кадры, nullptr);
  __real___cxa_throw(объект, тип, деструктор);
}
}

namespace win {

std::string стекПоследнегоБроска() {
  return текстом(кадры, кадров);
}

std::string стекИзКонтекста(const CONTEXT &исходный) {
  // Unwinding rewrites the registers, so it works on a copy and the caller's context stays as it
  // was.
  CONTEXT к = исходный;
  void *адреса[кадровМакс];
  int n = 0;
  // An instruction pointer of zero marks the end of the stack; the limit also stops a walk that
  // never gets there.
  while (n < кадровМакс && к.Rip) {
    адреса[n++] = reinterpret_cast<void *>(к.Rip);
    DWORD64 база = 0;
    PRUNTIME_FUNCTION функция = RtlLookupFunctionEntry(к.Rip, &база, nullptr);
    if (!функция) {
      // A leaf function: the return address is on top of the stack.
      к.Rip = *reinterpret_cast<DWORD64 *>(к.Rsp);
      к.Rsp += 8;
    } else {
      void *данные = nullptr;
      DWORD64 кадр = 0;
      // Replaces the registers in к with the caller's, so the next turn records the return
      // address; no exception handler is run.
      RtlVirtualUnwind(UNW_FLAG_NHANDLER, база, к.Rip, функция, &к, &данные, &кадр, nullptr);
    }
  }
  return текстом(адреса, n);
}

} // namespace win
