// Whether a downloaded WireGuard installer may be run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ustanovshchik {

// The Authenticode status is "Valid" and the signing certificate is issued to
// подписант (the one common name of субъект is exactly подписант).
bool ПодписьОт(std::string_view статус, std::string_view субъект, std::string_view подписант);

// Accepted when the file's SHA-256 (hex) equals the pinned one regardless of
// letter case; or when it carries a valid signature of подписант (as Windows
// writes a subject: "CN=WireGuard LLC, O=WireGuard LLC, C=US") and its product
// version is not older than наименьшая, so that an older signed release (with
// the bugs its successors fixed) is not installed. A version that cannot be
// read or compared refuses the package. Nothing when accepted; otherwise the
// refusal, worded for the user.
std::optional<std::string> Goden(std::string_view отпечаток, std::string_view ожидаемый,
                                 std::string_view статус, std::string_view субъект,
                                 std::string_view подписант, std::string_view версия,
                                 std::string_view наименьшая);

} // namespace ustanovshchik
