/*
 * Turns the system's IP interface notifications into calls of the caller's function.
 * следитьЗаСетью puts the name to skip and the function into a heap state and registers its
 * address as the context that приИзменении gets back. The returned owner keeps that state alive,
 * and its destructor ends the registration first.
 */
#include "win/set.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "win/sistema.h"

namespace win {

struct СлежкаЗаСетью::Состояние {
  std::string кроме;
  std::function<void()> fn;
  HANDLE ручка = nullptr;
};

namespace {

VOID WINAPI приИзменении(PVOID контекст, PMIB_IPINTERFACE_ROW строка, MIB_NOTIFICATION_TYPE вид) {
  if (вид == MibInitialNotification) return;
  const auto *с = static_cast<const СлежкаЗаСетью::Состояние *>(контекст);
  std::string имя;
  wchar_t буфер[IF_MAX_STRING_SIZE + 1]{};
  // With no row or no alias the name stays empty, so the change counts as another adapter's and fn
  // is called.
  if (строка &&
      ConvertInterfaceLuidToAlias(&строка->InterfaceLuid, буфер, IF_MAX_STRING_SIZE) == NO_ERROR)
    имя = узк(буфер);
  if (!с->кроме.empty() && имя == с->кроме) return;
  с->fn();
}

} // namespace

СлежкаЗаСетью::СлежкаЗаСетью(std::unique_ptr<Состояние> с) : с_(std::move(с)) {}
СлежкаЗаСетью::СлежкаЗаСетью(СлежкаЗаСетью &&) noexcept = default;

// A moved-from watch has no state and cancels nothing. The wait means that fn must not destroy its
// own watch.
СлежкаЗаСетью::~СлежкаЗаСетью() {
  // Returns once no call of the handler runs any more.
  if (с_ && с_->ручка) CancelMibChangeNotify2(с_->ручка);
}

void СлежкаЗаСетью::Обработать(const std::string &адаптер) const {
  if (!с_->кроме.empty() && адаптер == с_->кроме) return;
  с_->fn();
}

osnova::Итог<СлежкаЗаСетью> следитьЗаСетью(std::string кроме, std::function<void()> fn) {
  auto с = std::make_unique<СлежкаЗаСетью::Состояние>();
  с->кроме = std::move(кроме);
  с->fn = std::move(fn);
  const DWORD код = NotifyIpInterfaceChange(AF_UNSPEC, приИзменении, с.get(), FALSE, &с->ручка);
  if (код != NO_ERROR)
    return osnova::Сбой(системная("сеть: подписка на изменения не удалась", код));
  return СлежкаЗаСетью(std::move(с));
}

} // namespace win
