// The messages between the client and the helper service, the service's check
// of a request, and one frame on a byte stream: a 4-byte little-endian length,
// then the JSON body. Nothing here knows of pipes: the ends are the callables
// below, so the same code runs on a pipe handle and on a test buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osnova/oshibka.h"
#include "osnova/tayna.h"

namespace kanal {

inline constexpr std::int64_t Версия = 1;
// 64 KiB: a configuration is far smaller, and the reader never allocates more.
inline constexpr std::size_t НаибольшееТело = 65536;
inline constexpr std::string_view Поднять = "podnyat";
inline constexpr std::string_view Опустить = "opustit";

// Client to service. JSON keys in this order: v, deystvie, metka, konfig
// (konfig left out when empty).
struct Запрос {
  std::int64_t В = 0;
  std::string Действие, Метка;
  osnova::Тайна Конфиг; // carries the private key
};

// Service to client. JSON keys: metka, oshibka (always present, empty on success).
struct Ответ {
  std::string Метка, Ошибка;
};

// One call is one write on the stream.
using Писатель = std::function<osnova::Готово(const char *данные, std::size_t n)>;
// One call is one read of at most n bytes; 0 bytes means the other end has closed.
using Читатель = std::function<osnova::Итог<std::size_t>(char *буфер, std::size_t n)>;

// The stream ended inside a frame (or before it). Recognised by identity.
extern const osnova::Ошибка КонецПотока;

// The JSON bodies. Text that is not valid UTF-8 is written with U+FFFD in its place.
osnova::Тайна Тело(const Запрос &з);
std::string Тело(const Ответ &о);

// One frame: the header with one write call, the body with a second. A body over
// НаибольшееТело is refused before anything is written.
osnova::Готово ЗаписатьТело(const Писатель &писать, std::string_view тело);
osnova::Готово Записать(const Писатель &писать, const Запрос &з);
osnova::Готово Записать(const Писатель &писать, const Ответ &о);

// The body of one frame. The length is checked before anything is allocated or
// read further; a stream error comes back unchanged, a short stream as КонецПотока.
osnova::Итог<std::string> Прочитать(const Читатель &читать);

// 1 to 64 characters from 0-9, A-Z, a-z and '-'.
bool ВернаяМетка(std::string_view метка);

struct [[nodiscard]] Разбор {
  Запрос запрос;
  std::optional<osnova::Ошибка> ошибка;
};

// The service's decoding and check of a request. The decoded fields come back
// also with an error, so that a refusal can still carry the request's label.
Разбор Разобрать(std::string_view тело);

// Who is on the client's end, as one token names it: its user and whether
// the Administrators group is enabled in it (a filtered token does not count).
struct Собеседник {
  std::string Sid;
  bool Администратор = false;
};

// The refusal a client of another user reads. Recognised by identity.
extern const osnova::Ошибка ЧужойПользователь;

// The service serves the owner recorded at installation, LocalSystem and
// Administrators. Every token given (the pipe's own and the opening
// process's) must pass: one that does not, or none at all, refuses.
std::optional<osnova::Ошибка> Допуск(const std::vector<Собеседник> &кто, std::string_view владелец);

// The client's decoding of a reply.
osnova::Итог<Ответ> РазобратьОтвет(std::string_view тело);

} // namespace kanal
