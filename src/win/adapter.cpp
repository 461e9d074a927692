#include "win/adapter.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include "win/sistema.h"

namespace win {

std::optional<Счётчики> счётчикиАдаптера(const std::string &имя) {
  NET_LUID luid{};
  if (ConvertInterfaceAliasToLuid(шир(имя).c_str(), &luid) != NO_ERROR) return std::nullopt;
  MIB_IF_ROW2 строка{};
  строка.InterfaceLuid = luid;
  if (GetIfEntry2(&строка) != NO_ERROR) return std::nullopt;
  return Счётчики{строка.InOctets, строка.OutOctets};
}

} // namespace win
