#include "osnova/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "osnova/tekst.h"

namespace osnova {
namespace {

struct Спецификация {
  bool влево = false, нули = false, плюс = false, пробел = false;
  int ширина = -1, точность = -1;
  char глагол = 0;
};

bool печатный(char32_t c) {
  if (c < 0x20 || c == 0x7F) return false;
  if (c >= 0x80 && c < 0xA0) return false;
  if (c == 0xFFFD) return true;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
  if (c >= 0x200B && c <= 0x200F) return false;
  return true;
}

std::string целоеВТекст(const Арг &а) {
  if (а.вид == Арг::Вид::Беззнак) return std::to_string(а.беззнак);
  return std::to_string(а.целое);
}

std::string дробьКратко(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  char buf[64];
  const double a = std::fabs(d);
  std::to_chars_result r;
  if (a != 0 && (a < 1e-4 || a >= 1e21))
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  else
    r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string поУмолчанию(const Арг &а) {
  switch (а.вид) {
  case Арг::Вид::Текст:
    return std::string(а.текст);
  case Арг::Вид::Целое:
  case Арг::Вид::Беззнак:
    return целоеВТекст(а);
  case Арг::Вид::Дробь:
    return дробьКратко(а.дробь);
  case Арг::Вид::Логич:
    return а.логич ? "true" : "false";
  case Арг::Вид::Ошибка:
    return а.ошибка->Текст();
  case Арг::Вид::Список: {
    std::string s = "[";
    for (size_t i = 0; i < а.список.size(); ++i) {
      if (i) s += ' ';
      s += а.список[i];
    }
    return s + "]";
  }
  }
  return {};
}

std::string сЗнаком(std::string цифры, bool отрицательное, const Спецификация &с) {
  if (отрицательное) return "-" + цифры;
  if (с.плюс) return "+" + цифры;
  if (с.пробел) return " " + цифры;
  return цифры;
}

std::string число(const Арг &а, const Спецификация &с) {
  if (а.вид == Арг::Вид::Дробь) {
    return сЗнаком(std::to_string(static_cast<long long>(std::trunc(а.дробь)) < 0
                                      ? -static_cast<long long>(std::trunc(а.дробь))
                                      : static_cast<long long>(std::trunc(а.дробь))),
                   а.дробь < 0 && std::trunc(а.дробь) != 0, с);
  }
  if (а.вид == Арг::Вид::Беззнак) return сЗнаком(std::to_string(а.беззнак), false, с);
  if (а.вид == Арг::Вид::Целое || а.вид == Арг::Вид::Логич) {
    const std::int64_t v = а.вид == Арг::Вид::Логич ? а.логич : а.целое;
    const std::uint64_t модуль =
        v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    return сЗнаком(std::to_string(модуль), v < 0, с);
  }
  return поУмолчанию(а);
}

std::string шестнадцатеричное(const Арг &а, bool большие) {
  const char *цифры = большие ? "0123456789ABCDEF" : "0123456789abcdef";
  if (а.вид == Арг::Вид::Текст) {
    std::string s;
    for (const char ch : а.текст) {
      const auto b = static_cast<unsigned char>(ch);
      s += цифры[b >> 4];
      s += цифры[b & 15];
    }
    return s;
  }
  std::uint64_t v;
  bool минус = false;
  if (а.вид == Арг::Вид::Беззнак)
    v = а.беззнак;
  else if (а.вид == Арг::Вид::Целое) {
    минус = а.целое < 0;
    v = минус ? 0 - static_cast<std::uint64_t>(а.целое) : static_cast<std::uint64_t>(а.целое);
  } else
    return поУмолчанию(а);
  std::string s;
  do {
    s.insert(s.begin(), цифры[v & 15]);
    v >>= 4;
  } while (v);
  return минус ? "-" + s : s;
}

std::string дробь(const Арг &а, const Спецификация &с) {
  double d = 0;
  if (а.вид == Арг::Вид::Дробь)
    d = а.дробь;
  else if (а.вид == Арг::Вид::Целое)
    d = static_cast<double>(а.целое);
  else if (а.вид == Арг::Вид::Беззнак)
    d = static_cast<double>(а.беззнак);
  else
    return поУмолчанию(а);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", с.точность < 0 ? 6 : с.точность, d);
  std::string s = buf;
  if (!s.empty() && s[0] != '-') {
    if (с.плюс)
      s = "+" + s;
    else if (с.пробел)
      s = " " + s;
  }
  return s;
}

// Pads to the width in characters; zero padding goes after the sign.
std::string выровнять(std::string s, const Спецификация &с, bool числовое) {
  if (с.ширина < 0) return s;
  const size_t длина = ДлинаВСимволах(s);
  if (длина >= static_cast<size_t>(с.ширина)) return s;
  const size_t недостаёт = с.ширина - длина;
  if (с.влево) return s + std::string(недостаёт, ' ');
  if (с.нули && числовое) {
    size_t позиция = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
    s.insert(позиция, std::string(недостаёт, '0'));
    return s;
  }
  return std::string(недостаёт, ' ') + s;
}

std::string одно(const Арг &а, const Спецификация &с) {
  switch (с.глагол) {
  case 'd':
    return выровнять(число(а, с), с, true);
  case 'x':
  case 'X':
    return выровнять(шестнадцатеричное(а, с.глагол == 'X'), с, true);
  case 'f':
  case 'F':
    return выровнять(дробь(а, с), с, true);
  case 'q': {
    std::string s = поУмолчанию(а);
    if (а.вид == Арг::Вид::Текст || а.вид == Арг::Вид::Ошибка)
      s = ВКавычках(s);
    else if (а.вид == Арг::Вид::Список) {
      std::string t = "[";
      for (size_t i = 0; i < а.список.size(); ++i) t += (i ? " " : "") + ВКавычках(а.список[i]);
      s = t + "]";
    }
    return выровнять(s, с, false);
  }
  case 's':
  case 'v':
  case 'w':
  default: {
    const bool числовое =
        а.вид == Арг::Вид::Целое || а.вид == Арг::Вид::Беззнак || а.вид == Арг::Вид::Дробь;
    if (с.глагол == 'v' && а.вид == Арг::Вид::Дробь && с.точность >= 0)
      return выровнять(дробь(а, с), с, true);
    std::string s =
        числовое ? (а.вид == Арг::Вид::Дробь ? дробьКратко(а.дробь) : число(а, с)) : поУмолчанию(а);
    if (с.точность >= 0 && !числовое) s = ПервыеСимволы(s, с.точность);
    return выровнять(s, с, числовое);
  }
  }
}

std::string форматировать(std::string_view ш, std::initializer_list<Арг> арги,
                          const Ошибка **причина) {
  std::string out;
  out.reserve(ш.size() + 16 * арги.size());
  auto следующий = арги.begin();
  for (size_t i = 0; i < ш.size();) {
    const char c = ш[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= ш.size()) {
      out += "%!(NOVERB)";
      break;
    }
    if (ш[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Спецификация с;
    for (; i < ш.size(); ++i) {
      if (ш[i] == '-')
        с.влево = true;
      else if (ш[i] == '0')
        с.нули = true;
      else if (ш[i] == '+')
        с.плюс = true;
      else if (ш[i] == ' ')
        с.пробел = true;
      else
        break;
    }
    if (с.влево) с.нули = false;
    if (i < ш.size() && ш[i] >= '0' && ш[i] <= '9') {
      с.ширина = 0;
      while (i < ш.size() && ш[i] >= '0' && ш[i] <= '9') с.ширина = с.ширина * 10 + (ш[i++] - '0');
    }
    if (i < ш.size() && ш[i] == '.') {
      ++i;
      с.точность = 0;
      while (i < ш.size() && ш[i] >= '0' && ш[i] <= '9')
        с.точность = с.точность * 10 + (ш[i++] - '0');
    }
    if (i >= ш.size()) {
      out += "%!(NOVERB)";
      break;
    }
    с.глагол = ш[i++];
    if (следующий == арги.end()) {
      out += "%!";
      out += с.глагол;
      out += "(MISSING)";
      continue;
    }
    const Арг &а = *следующий++;
    if (с.глагол == 'w' && причина && !*причина && а.вид == Арг::Вид::Ошибка) *причина = а.ошибка;
    out += одно(а, с);
  }
  if (следующий != арги.end()) {
    out += "%!(EXTRA ";
    for (bool первый = true; следующий != арги.end(); ++следующий, первый = false) {
      if (!первый) out += ", ";
      out += поУмолчанию(*следующий);
    }
    out += ")";
  }
  return out;
}

} // namespace

std::string ВКавычках(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const size_t было = i;
    const char32_t c = СледующийСимвол(s, i);
    if (c == 0xFFFD && i - было == 1) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(s[было]));
      out += buf;
      continue;
    }
    switch (c) {
    case '"':
      out += "\\\"";
      continue;
    case '\\':
      out += "\\\\";
      continue;
    case '\a':
      out += "\\a";
      continue;
    case '\b':
      out += "\\b";
      continue;
    case '\f':
      out += "\\f";
      continue;
    case '\n':
      out += "\\n";
      continue;
    case '\r':
      out += "\\r";
      continue;
    case '\t':
      out += "\\t";
      continue;
    case '\v':
      out += "\\v";
      continue;
    default:
      break;
    }
    if (печатный(c)) {
      out.append(s.substr(было, i - было));
    } else {
      char buf[16];
      if (c < 0x80)
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
      else if (c < 0x10000)
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      else
        std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

std::string Формат(std::string_view шаблон, std::initializer_list<Арг> арги) {
  return форматировать(шаблон, арги, nullptr);
}

Ошибка ФорматОшибки(std::string_view шаблон, std::initializer_list<Арг> арги) {
  const Ошибка *причина = nullptr;
  Ошибка о(форматировать(шаблон, арги, &причина));
  if (причина) return std::move(о).СПричиной(*причина);
  return о;
}

} // namespace osnova
