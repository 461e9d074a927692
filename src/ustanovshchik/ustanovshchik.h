// Whether a downloaded WireGuard installer may be run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ustanovshchik {

// Accepted when the file's SHA-256 (hex) equals the expected one regardless of letter
// case, or when the Authenticode status is "Valid" and the signing certificate is
// issued to подписант: the common name of субъект (as Windows writes a subject,
// "CN=WireGuard LLC, O=WireGuard LLC, C=US") is exactly подписант. Nothing when
// accepted; otherwise the refusal, worded for the user.
// The Authenticode status is "Valid" and the signing certificate is issued to
// подписант (the one common name of субъект is exactly подписант).
bool ПодписьОт(std::string_view статус, std::string_view субъект, std::string_view подписант);

std::optional<std::string> Goden(std::string_view отпечаток, std::string_view ожидаемый,
                                 std::string_view статус, std::string_view субъект,
                                 std::string_view подписант);

} // namespace ustanovshchik
