// The formatter of the program's texts. Texts are written once, as the program
// says them ("сеть: %s %s -> %d"), and filled here. Verbs: %s %d %v %q %w %x
// %f %%; flags - 0 + and space; widths and precisions count characters, not
// bytes. %w prints an error's text; ОшибкаФ makes that error the cause.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "osnova/oshibka.h"

namespace osnova {

struct Арг {
  enum class Вид { Текст, Целое, Беззнак, Дробь, Логич, Ошибка, Список };
  Вид вид;
  std::string_view текст;
  std::int64_t целое = 0;
  std::uint64_t беззнак = 0;
  double дробь = 0;
  bool логич = false;
  const osnova::Ошибка *ошибка = nullptr;
  std::vector<std::string> список;

  Арг(const char *s) : вид(Вид::Текст), текст(s) {}
  Арг(const std::string &s) : вид(Вид::Текст), текст(s) {}
  Арг(std::string_view s) : вид(Вид::Текст), текст(s) {}
  Арг(bool b) : вид(Вид::Логич), логич(b) {}
  Арг(double d) : вид(Вид::Дробь), дробь(d) {}
  Арг(float d) : вид(Вид::Дробь), дробь(d) {}
  template <class T>
  requires(std::is_integral_v<T> &&std::is_signed_v<T> && !std::is_same_v<T, bool>) Арг(T v)
      : вид(Вид::Целое), целое(v) {}
  template <class T>
  requires(std::is_integral_v<T> &&std::is_unsigned_v<T> && !std::is_same_v<T, bool>) Арг(T v)
      : вид(Вид::Беззнак), беззнак(v) {}
  Арг(const osnova::Ошибка &о) : вид(Вид::Ошибка), ошибка(&о) {}
  Арг(const std::vector<std::string> &v) : вид(Вид::Список), список(v) {}
  template <class T>
  requires(std::is_integral_v<T>) Арг(const std::vector<T> &v) : вид(Вид::Список) {
    for (const T &x : v) список.push_back(std::to_string(x));
  }
};

std::string Формат(std::string_view шаблон, std::initializer_list<Арг> арги);

// Formats and returns the error; the first %w argument becomes its cause.
Ошибка ФорматОшибки(std::string_view шаблон, std::initializer_list<Арг> арги);

template <class... A> std::string Ф(std::string_view шаблон, const A &...арги) {
  return Формат(шаблон, {Арг(арги)...});
}
template <class... A> Ошибка ОшибкаФ(std::string_view шаблон, const A &...арги) {
  return ФорматОшибки(шаблон, {Арг(арги)...});
}
template <class... A> std::unexpected<Ошибка> СбойФ(std::string_view шаблон, const A &...арги) {
  return std::unexpected<Ошибка>(ФорматОшибки(шаблон, {Арг(арги)...}));
}

// A double-quoted text with escapes, as %q writes it.
std::string ВКавычках(std::string_view s);

} // namespace osnova
