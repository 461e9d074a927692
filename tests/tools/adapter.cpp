// Prints what Windows reports of one network adapter, found by its name (the
// tunnel's adapter "zelk" unless told otherwise), as one JSON line:
// {"name", "ipv4": [...], "in_octets", "out_octets"}; status 1 when there is
// none. The real-tunnel scenarios read the counters and addresses the program
// would read, through the same calls (GetAdaptersAddresses, GetIfEntry2).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t **argv) {
  const std::wstring имя = argc > 1 ? argv[1] : L"zelk";
  ULONG размер = 64 * 1024;
  std::vector<unsigned char> буфер(размер);
  auto *список = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(буфер.data());
  if (GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_DNS_SERVER, nullptr, список, &размер) !=
      NO_ERROR)
    return 2;
  for (auto *а = список; а; а = а->Next) {
    if (имя != а->FriendlyName) continue;
    std::string адреса;
    for (auto *у = а->FirstUnicastAddress; у; у = у->Next) {
      if (у->Address.lpSockaddr->sa_family != AF_INET) continue;
      char текст[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(у->Address.lpSockaddr)->sin_addr, текст,
                sizeof текст);
      адреса += std::string(адреса.empty() ? "" : ", ") + "\"" + текст + "\"";
    }
    MIB_IF_ROW2 ряд{};
    ряд.InterfaceLuid = а->Luid;
    if (GetIfEntry2(&ряд) != NO_ERROR) return 3;
    std::printf("{\"name\": \"%ls\", \"ipv4\": [%s], \"in_octets\": %llu, \"out_octets\": %llu}\n",
                а->FriendlyName, адреса.c_str(), static_cast<unsigned long long>(ряд.InOctets),
                static_cast<unsigned long long>(ряд.OutOctets));
    return 0;
  }
  return 1;
}
