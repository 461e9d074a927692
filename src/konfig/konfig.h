// The WireGuard configuration text: completing the issued text with this
// computer's private key and routes, and checking a text before it is installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace konfig {

// The server leaves this in the key line: the private key never leaves the computer.
inline constexpr std::string_view Заполнитель = "%CLIENT_PRIVATE_KEY%";
inline constexpr std::string_view ВесьТрафик = "0.0.0.0/0";
// IPv4 unicast space minus 10/8, 172.16/12 and 192.168/16, as the fewest prefixes in
// ascending order: the home network stays reachable beside the tunnel.
inline constexpr std::string_view МимоДомашних =
    "0.0.0.0/5, 8.0.0.0/7, 11.0.0.0/8, 12.0.0.0/6, 16.0.0.0/4, 32.0.0.0/3, 64.0.0.0/2, "
    "128.0.0.0/3, 160.0.0.0/5, 168.0.0.0/6, 172.0.0.0/12, 172.32.0.0/11, 172.64.0.0/10, "
    "172.128.0.0/9, 173.0.0.0/8, 174.0.0.0/7, 176.0.0.0/4, 192.0.0.0/9, 192.128.0.0/11, "
    "192.160.0.0/13, 192.169.0.0/16, 192.170.0.0/15, 192.172.0.0/14, 192.176.0.0/12, "
    "192.192.0.0/10, 193.0.0.0/8, 194.0.0.0/7, 196.0.0.0/6, 200.0.0.0/5, 208.0.0.0/4";

// The issued text with the key in place of every placeholder (an empty key leaves
// them) and, unless строгий, every full-tunnel route replaced by МимоДомашних.
std::string Sobrat(std::string_view текст, std::string_view ключ, bool строгий);

// Nothing when the text may be installed; otherwise the refusal, worded for the user.
// Only WireGuard's own keys pass, so a text cannot carry script hooks such as PostUp.
std::optional<std::string> Proverit(std::string_view текст);

} // namespace konfig
