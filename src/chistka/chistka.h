// Removes secrets from free text before it leaves the computer (events, the
// diagnostics report).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chistka {

// Applies five rules in order, each to the whole text and to every match:
//  1. the value after "PrivateKey" or "PresharedKey" and "=" or ":" becomes "***";
//  2. a bearer token (with or without "Authorization:") becomes "***";
//  3. the value of a query parameter k, key, token, tok, secret, code, sig, pass,
//     password or api_key becomes "***";
//  4. the value of a JSON member token, private_key, privatekey, preshared_key,
//     presharedkey, secret, password, code, sig or api_key becomes "***";
//  5. every 44-character base64 text of 32 bytes (a WireGuard key) becomes
//     "ключ#" and the first 8 hexadecimal digits of its SHA-256, so that the same
//     key can be recognised across reports without being revealed.
// Names are matched without regard to case; white space is ASCII white space.
std::string Вычистить(std::string_view текст);

// The command line as the journal shows it: the one-time code of a sign-in
// ("вход"/"login" and the argument after it) becomes "***"; every other
// argument stays as given.
std::vector<std::string> АргументыДляЖурнала(const std::vector<std::string> &аргументы);

} // namespace chistka
