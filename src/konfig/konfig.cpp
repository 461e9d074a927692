#include "konfig/konfig.h"

#include <algorithm>
#include <array>

#include "osnova/tekst.h"

namespace konfig {

namespace {

// Left to right, never rescanning what was put in.
std::string заменить(std::string_view s, std::string_view что, std::string_view чем) {
  std::string out;
  out.reserve(s.size());
  size_t с = 0;
  for (size_t i; (i = s.find(что, с)) != std::string_view::npos; с = i + что.size()) {
    out.append(s.substr(с, i - с));
    out.append(чем);
  }
  out.append(s.substr(с));
  return out;
}

constexpr std::array<std::string_view, 11> ключи = {
    "privatekey", "publickey",           "address",      "dns",   "mtu",       "listenport",
    "endpoint",   "persistentkeepalive", "presharedkey", "table", "allowedips"};

// ASCII only: the accepted keys are ASCII, and a letter from another script must not
// turn into one of them.
std::string вНижний(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool есть(std::string_view s, std::string_view часть) {
  return s.find(часть) != std::string_view::npos;
}

// What a refusal may quote of a line: a word that reads as a key's name (letters,
// '_' and '-', at most 24 bytes: every WireGuard key name is shorter). Anything
// else may be a key's value (a line holding a base64 key, whose text before its
// closing '=' is 43 characters of the key) and is not repeated: refusals reach
// the helper's journal, which local users can read, and the service.
std::string названиеДляОтказа(std::string_view слово) {
  constexpr std::string_view скрыто = "(скрыто)";
  if (слово.size() > 24) return std::string(скрыто);
  for (const char c : слово) {
    const auto б = static_cast<unsigned char>(c);
    const bool буква = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || б >= 0x80;
    if (!буква && c != '_' && c != '-') return std::string(скрыто);
  }
  return std::string(слово);
}

} // namespace

std::string Sobrat(std::string_view текст, std::string_view ключ, bool строгий) {
  std::string s = ключ.empty() ? std::string(текст) : заменить(текст, Заполнитель, ключ);
  if (строгий) return s;
  return заменить(s, ВесьТрафик, МимоДомашних);
}

std::optional<std::string> Proverit(std::string_view текст) {
  if (!есть(текст, "[Interface]") || !есть(текст, "[Peer]"))
    return "настройка не похожа на WireGuard";
  if (!есть(текст, "PrivateKey") || !есть(текст, "Endpoint"))
    return "в настройке нет ключа или адреса входа";
  for (size_t начало = 0; начало <= текст.size();) {
    size_t конец = текст.find('\n', начало);
    if (конец == std::string_view::npos) конец = текст.size();
    const std::string_view строка = osnova::Обрезать(текст.substr(начало, конец - начало));
    начало = конец + 1;
    if (строка.empty() || строка.front() == '#' || строка.front() == '[') continue;
    const size_t равно = строка.find('=');
    if (равно == std::string_view::npos) {
      const std::string_view слово = строка.substr(0, строка.find_first_of(" \t\r"));
      return "непонятная строка в настройке: " + названиеДляОтказа(слово);
    }
    const std::string_view ключ = osnova::Обрезать(строка.substr(0, равно));
    if (std::find(ключи.begin(), ключи.end(), вНижний(ключ)) == ключи.end())
      return "в настройке посторонняя строка: " + названиеДляОтказа(ключ);
  }
  return std::nullopt;
}

} // namespace konfig
