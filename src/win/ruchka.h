// Move-only owners of Win32 handles. Each kind names its own invalid value
// (NULL and INVALID_HANDLE_VALUE are different), and closing keeps the
// caller's GetLastError, so that an error read after a clean-up is still the
// error of the failed call.
#pragma once

#include <windows.h>

#include <utility>

namespace win {

template <class H, auto Неверная, auto Закрыть> class Владелец {
public:
  Владелец() = default;
  explicit Владелец(H h) : h_(h) {}
  Владелец(const Владелец &) = delete;
  Владелец &operator=(const Владелец &) = delete;
  Владелец(Владелец &&о) noexcept : h_(std::exchange(о.h_, Неверная())) {}
  Владелец &operator=(Владелец &&о) noexcept {
    if (this != &о) {
      сбросить();
      h_ = std::exchange(о.h_, Неверная());
    }
    return *this;
  }
  ~Владелец() { сбросить(); }

  H get() const { return h_; }
  explicit operator bool() const { return h_ != Неверная(); }
  H отдать() { return std::exchange(h_, Неверная()); }
  // Holds новая from now on; the handle held so far is closed, unless it is
  // новая itself.
  void сбросить(H новая = Неверная()) {
    if (h_ != Неверная() && h_ != новая) {
      const DWORD ошибка = GetLastError();
      Закрыть(h_);
      SetLastError(ошибка);
    }
    h_ = новая;
  }
  // For a call that hands its handle back through an out-parameter: the
  // handle held so far is closed, and the call writes the new one in place.
  H *куда() {
    сбросить();
    return &h_;
  }

private:
  H h_ = Неверная();
};

inline HANDLE нулеваяРучка() {
  return nullptr;
}
inline HANDLE неверныйФайл() {
  return INVALID_HANDLE_VALUE;
}
inline void закрытьРучку(HANDLE h) {
  CloseHandle(h);
}
inline HMODULE нулевойМодуль() {
  return nullptr;
}
inline void выгрузить(HMODULE h) {
  FreeLibrary(h);
}
inline HKEY нулевойКлюч() {
  return nullptr;
}
inline void закрытьКлюч(HKEY h) {
  RegCloseKey(h);
}
template <class T> inline T *нетПамяти() {
  return nullptr;
}
template <class T> inline void освободитьЛокальную(T *p) {
  LocalFree(p);
}
inline SC_HANDLE нулеваяСлужба() {
  return nullptr;
}
inline void закрытьСлужбу(SC_HANDLE h) {
  CloseServiceHandle(h);
}
inline HANDLE неверныйПоиск() {
  return INVALID_HANDLE_VALUE;
}
inline void закрытьПоиск(HANDLE h) {
  FindClose(h);
}

// Process, thread, event, mutex, pipe: NULL when absent.
using Ручка = Владелец<HANDLE, нулеваяРучка, закрытьРучку>;
// CreateFileW: INVALID_HANDLE_VALUE when absent.
using Файл = Владелец<HANDLE, неверныйФайл, закрытьРучку>;
using Библиотека = Владелец<HMODULE, нулевойМодуль, выгрузить>;
using КлючРеестра = Владелец<HKEY, нулевойКлюч, закрытьКлюч>;
// Memory the system allocated for the caller, to be given back with LocalFree
// (FormatMessageW's buffer, CommandLineToArgvW's list, converted SIDs and
// security descriptors), seen as T *.
template <class T> using Локальная = Владелец<T *, нетПамяти<T>, освободитьЛокальную<T>>;
using ЛокальнаяПамять = Локальная<void>;
using Поиск = Владелец<HANDLE, неверныйПоиск, закрытьПоиск>;
// The service manager and its services.
using Служба = Владелец<SC_HANDLE, нулеваяСлужба, закрытьСлужбу>;

inline HMENU нетМеню() {
  return nullptr;
}
inline void уничтожитьМеню(HMENU м) {
  DestroyMenu(м);
}
inline HICON нетЗначка() {
  return nullptr;
}
inline void уничтожитьЗначок(HICON з) {
  DestroyIcon(з);
}
inline HFONT нетШрифта() {
  return nullptr;
}
inline void удалитьШрифт(HFONT ш) {
  DeleteObject(ш);
}
// The user interface's own: a menu not handed to a window, an icon made at
// run time, a font made for a window.
using Меню = Владелец<HMENU, нетМеню, уничтожитьМеню>;
using Картинка = Владелец<HICON, нетЗначка, уничтожитьЗначок>;
using Шрифт = Владелец<HFONT, нетШрифта, удалитьШрифт>;

} // namespace win
