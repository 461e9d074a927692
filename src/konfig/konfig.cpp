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
    if (равно == std::string_view::npos)
      return "непонятная строка в настройке: " + std::string(строка);
    const std::string_view ключ = osnova::Обрезать(строка.substr(0, равно));
    if (std::find(ключи.begin(), ключи.end(), вНижний(ключ)) == ключи.end())
      return "в настройке посторонняя строка: " + std::string(ключ);
  }
  return std::nullopt;
}

} // namespace konfig
