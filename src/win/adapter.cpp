/*
 * Looks up a network adapter by its alias through the IP Helper API and returns its traffic
 * counters or its addresses. The two lookups are independent and keep no state; failures come back
 * as an empty result, without the system's error code.
 */
#include "win/adapter.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <memory>

#include "win/sistema.h"

namespace win {

std::optional<Счётчики> счётчикиАдаптера(const std::string &имя) {
  NET_LUID luid{};
  if (ConvertInterfaceAliasToLuid(шир(имя).c_str(), &luid) != NO_ERROR) return std::nullopt;
  // Zeroed except for the LUID, which is the key GetIfEntry2 finds the row by.
  MIB_IF_ROW2 строка{};
  строка.InterfaceLuid = luid;
  if (GetIfEntry2(&строка) != NO_ERROR) return std::nullopt;
  return Счётчики{строка.InOctets, строка.OutOctets};
}

std::vector<std::string> адресаАдаптера(const std::string &имя) {
  const std::wstring искомое = шир(имя);
  constexpr ULONG флаги =
      GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  ULONG размер = 16 * 1024;
  std::unique_ptr<unsigned char[]> буфер;
  // Set to the overflow code so that the loop below makes its first call.
  ULONG код = ERROR_BUFFER_OVERFLOW;
  // The list may grow between the two calls: asked again with the size it named.
  for (int попытка = 0; попытка < 3 && код == ERROR_BUFFER_OVERFLOW; ++попытка) {
    буфер = std::make_unique<unsigned char[]>(размер);
    // On overflow the call writes the needed size into размер, and the next attempt allocates that
    // much.
    код = GetAdaptersAddresses(AF_UNSPEC, флаги, nullptr,
                               reinterpret_cast<IP_ADAPTER_ADDRESSES *>(буфер.get()), &размер);
  }
  std::vector<std::string> адреса;
  if (код != NO_ERROR) return адреса;
  for (auto *а = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(буфер.get()); а; а = а->Next) {
    // An exact, case-sensitive comparison.
    if (!а->FriendlyName || искомое != а->FriendlyName) continue;
    for (auto *у = а->FirstUnicastAddress; у; у = у->Next) {
      const SOCKADDR *са = у->Address.lpSockaddr;
      if (!са) continue;
      if (са->sa_family == AF_INET) {
        const auto *в4 = reinterpret_cast<const sockaddr_in *>(са);
        // Raw bytes in network order, not text; the explicit length keeps zero bytes inside the
        // address.
        адреса.emplace_back(reinterpret_cast<const char *>(&в4->sin_addr), 4);
      } else if (са->sa_family == AF_INET6) {
        const auto *в6 = reinterpret_cast<const sockaddr_in6 *>(са);
        адреса.emplace_back(reinterpret_cast<const char *>(&в6->sin6_addr), 16);
      }
    }
    // Aliases are unique, so the first match ends the search.
    break;
  }
  return адреса;
}

} // namespace win
