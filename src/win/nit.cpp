/*
 * Runs a std::function on a new system thread by passing a heap copy of it through the void
 * pointer of CreateThread; the creator frees the copy when no thread starts.
 */
#include "win/nit.h"

#include <windows.h>

#include <memory>

#include "win/sistema.h"

namespace win {

namespace {

DWORD WINAPI начало(void *п) {
  const std::unique_ptr<std::function<void()>> работа(static_cast<std::function<void()> *>(п));
  (*работа)();
  return 0;
}

} // namespace

osnova::Готово запуститьНить(std::function<void()> работа) {
  auto у = std::make_unique<std::function<void()>>(std::move(работа));
  const HANDLE нить = CreateThread(nullptr, 0, начало, у.get(), 0, nullptr);
  if (!нить) return osnova::Сбой(системная("не удалось запустить поток"));
  у.release(); // the thread owns it now
  // Closing the handle does not stop the thread; it only gives up the means to wait for it.
  CloseHandle(нить);
  return {};
}

} // namespace win
