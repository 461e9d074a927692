// Ed25519 release signatures (RFC 8032, plain form): the release signature
// over a file's SHA-256 and the version signature over the statement that
// binds platform, version, file name and digest together.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "osnova/oshibka.h"

namespace podpis {

// The bytes the version signature covers: "zelk-vypusk/1", the platform, the
// version as sent, the file name as offered and the digest in lower case, one
// line each, with no line end after the digest.
std::string Утверждение(std::string_view платформа, std::string_view версия, std::string_view имя,
                        std::string_view отпечаток);

// Plain Ed25519 verification of сообщение under ключ.
bool Сходится(std::span<const unsigned char, 32> ключ, std::string_view сообщение,
              std::span<const unsigned char, 64> подпись);

// With the release key built into the program.
osnova::Готово Proverit(std::string_view отпечаток, std::string_view подпись);
osnova::Готово ProveritVypusk(std::string_view платформа, std::string_view версия,
                              std::string_view имя, std::string_view отпечаток,
                              std::string_view подпись);

// With a key given as 64 hex digits.
osnova::Готово ProveritKlyuchom(std::string_view ключ, std::string_view отпечаток,
                                std::string_view подпись);
osnova::Готово ProveritVypuskKlyuchom(std::string_view ключ, std::string_view платформа,
                                      std::string_view версия, std::string_view имя,
                                      std::string_view отпечаток, std::string_view подпись);

} // namespace podpis
