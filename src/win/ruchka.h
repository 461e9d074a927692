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
  void сбросить(H новая = Неверная()) {
    if (h_ != Неверная()) {
      const DWORD ошибка = GetLastError();
      Закрыть(h_);
      SetLastError(ошибка);
    }
    h_ = новая;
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
inline HLOCAL нулеваяПамять() {
  return nullptr;
}
inline void освободитьПамять(HLOCAL h) {
  LocalFree(h);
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
using ЛокальнаяПамять = Владелец<HLOCAL, нулеваяПамять, освободитьПамять>;
using Поиск = Владелец<HANDLE, неверныйПоиск, закрытьПоиск>;
// The service manager and its services.
using Служба = Владелец<SC_HANDLE, нулеваяСлужба, закрытьСлужбу>;

} // namespace win
