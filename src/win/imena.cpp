/*
 * Turns a host name and port into address texts through GetAddrInfoW, and tells such names from
 * addresses already written out. A look-up first makes sure Winsock is started, then asks whether
 * IPv6 sockets open here, and both answers are kept for the life of the process. The resolver's
 * list is then turned into text entry by entry, and an empty result is reported as an error.
 */
#include "win/imena.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iterator>
#include <memory>

#include "osnova/format.h"
#include "win/sistema.h"

namespace win {

namespace {

// The static is initialised once even with several threads calling, so a failed start is
// remembered too and not tried again.
bool сетьГотова() {
  static const bool готова = [] {
    WSADATA сведения;
    return WSAStartup(MAKEWORD(2, 2), &сведения) == 0;
  }();
  return готова;
}

// Must run after сетьГотова: without a started Winsock the socket fails, and that false would be
// kept for good.
bool естьIPv6() {
  static const bool есть = [] {
    const SOCKET s = socket(AF_INET6, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return false;
    closesocket(s);
    return true;
  }();
  return есть;
}

std::string текстАдреса(const sockaddr *адрес) {
  wchar_t текст[INET6_ADDRSTRLEN] = {};
  if (адрес->sa_family == AF_INET) {
    const auto *в4 = reinterpret_cast<const sockaddr_in *>(адрес);
    if (!InetNtopW(AF_INET, &в4->sin_addr, текст, std::size(текст))) return {};
    return узк(текст);
  }
  // Whatever is not AF_INET is read as IPv6, so the caller has to filter out other families first.
  const auto *в6 = reinterpret_cast<const sockaddr_in6 *>(адрес);
  if (!InetNtopW(AF_INET6, &в6->sin6_addr, текст, std::size(текст))) return {};
  std::string т = узк(текст);
  if (в6->sin6_scope_id) т += osnova::Ф("%%%d", static_cast<unsigned long>(в6->sin6_scope_id));
  return т;
}

} // namespace

bool адресЛи(const std::string &хост) {
  const std::wstring w = шир(хост);
  in_addr в4;
  in6_addr в6;
  return InetPtonW(AF_INET, w.c_str(), &в4) == 1 || InetPtonW(AF_INET6, w.c_str(), &в6) == 1;
}

osnova::Итог<std::vector<std::string>> адресаИмени(const std::string &хост,
                                                   const std::string &порт) {
  if (!сетьГотова()) return std::unexpected(системная("сеть не запускается", WSAGetLastError()));
  ADDRINFOW намёк{};
  намёк.ai_family = естьIPv6() ? AF_UNSPEC : AF_INET;
  // Without a socket type the resolver may list the same address once per type.
  намёк.ai_socktype = SOCK_STREAM;
  ADDRINFOW *найдено = nullptr;
  if (const int код = GetAddrInfoW(шир(хост).c_str(), шир(порт).c_str(), &намёк, &найдено); код)
    return std::unexpected(системная(хост, static_cast<DWORD>(код)));
  const std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> владелец(найдено, FreeAddrInfoW);
  std::vector<std::string> адреса;
  for (const ADDRINFOW *а = найдено; а; а = а->ai_next) {
    if (а->ai_family != AF_INET && а->ai_family != AF_INET6) continue;
    if (std::string т = текстАдреса(а->ai_addr); !т.empty()) адреса.push_back(std::move(т));
  }
  if (адреса.empty()) return std::unexpected(osnova::Ошибка(хост + ": адресов нет"));
  return адреса;
}

} // namespace win
