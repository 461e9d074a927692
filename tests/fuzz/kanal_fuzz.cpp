// libFuzzer target: one frame read from arbitrary bytes, then decoded as a
// request and as a reply. The first byte sets how many bytes one read hands
// out, since a pipe may split a frame anywhere.

// Keeps C++98's function std::unexpected out of the way of the class below.
#define _GLIBCXX_USE_DEPRECATED 0
#include <version>

// clang 14 cannot use libstdc++ 12's std::expected: without conditionally trivial
// destructors every expected of a class type has a deleted destructor. The fuzz
// build uses clang, so this target carries the little of it that osnova needs,
// and compiles the sources that use it here rather than in every target.
#if !defined(__cpp_lib_expected)
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E> class unexpected {
public:
  template <class G = E>
  requires(is_constructible_v<E, G> &&
           !is_same_v<remove_cvref_t<G>, unexpected>) constexpr explicit unexpected(G &&e)
      : e_(std::forward<G>(e)) {}
  constexpr const E &error() const & { return e_; }
  constexpr E &error() & { return e_; }
  constexpr E &&error() && { return std::move(e_); }

private:
  E e_;
};
template <class E> unexpected(E) -> unexpected<E>;

template <class T, class E> class expected {
public:
  expected() : v_(in_place_index<0>) {}
  template <class U = T>
  requires(is_constructible_v<T, U> && !is_same_v<remove_cvref_t<U>, expected> &&
           !is_same_v<remove_cvref_t<U>, unexpected<E>>) explicit(!is_convertible_v<U, T>)
      expected(U &&v)
      : v_(in_place_index<0>, std::forward<U>(v)) {}
  template <class G> expected(const unexpected<G> &u) : v_(in_place_index<1>, u.error()) {}
  template <class G> expected(unexpected<G> &&u) : v_(in_place_index<1>, std::move(u).error()) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T &operator*() & { return std::get<0>(v_); }
  const T &operator*() const & { return std::get<0>(v_); }
  T *operator->() { return &std::get<0>(v_); }
  const T *operator->() const { return &std::get<0>(v_); }
  E &error() & { return std::get<1>(v_); }
  const E &error() const & { return std::get<1>(v_); }
  E &&error() && { return std::get<1>(std::move(v_)); }

private:
  variant<T, E> v_;
};

template <class E> class expected<void, E> {
public:
  expected() = default;
  template <class G> expected(const unexpected<G> &u) : e_(u.error()) {}
  template <class G> expected(unexpected<G> &&u) : e_(std::move(u).error()) {}

  bool has_value() const { return !e_; }
  explicit operator bool() const { return has_value(); }
  E &error() & { return *e_; }
  const E &error() const & { return *e_; }
  E &&error() && { return std::move(*e_); }

private:
  optional<E> e_;
};

} // namespace std
#endif

#include "kanal/kanal.cpp"
#include "osnova/format.cpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kanal/kanal.h"

namespace {

// Written apart from the package's own check on purpose.
bool меткаВерна(const std::string &м) {
  return !м.empty() && м.size() <= 64 &&
         м.find_first_not_of("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
             std::string::npos;
}

bool равны(const kanal::Запрос &а, const kanal::Запрос &б) {
  return а.В == б.В && а.Действие == б.Действие && а.Метка == б.Метка && а.Конфиг == б.Конфиг;
}

// A frame through a buffer and back.
std::string черезКадр(const std::string &тело) {
  std::string записано;
  const auto г = kanal::ЗаписатьТело(
      [&](const char *д, std::size_t n) -> osnova::Готово {
        записано.append(д, n);
        return {};
      },
      тело);
  if (!г) {
    if (тело.size() <= kanal::НаибольшееТело || г.error().Текст() != "сообщение больше 64 КБ" ||
        !записано.empty())
      __builtin_trap();
    return тело;
  }
  std::size_t позиция = 0;
  const auto прочитано =
      kanal::Прочитать([&](char *буфер, std::size_t n) -> osnova::Итог<std::size_t> {
        const std::size_t к = std::min(n, записано.size() - позиция);
        std::memcpy(буфер, записано.data() + позиция, к);
        позиция += к;
        return к;
      });
  if (!прочитано || позиция != записано.size()) __builtin_trap();
  return *прочитано;
}

void проверитьЗапрос(const std::string &текст) {
  const kanal::Разбор р = kanal::Разобрать(текст);
  const kanal::Запрос &з = р.запрос;
  const bool действиеВерно = (з.Действие == "opustit" && з.Конфиг.empty()) ||
                             (з.Действие == "podnyat" && !з.Конфиг.empty());
  if (!р.ошибка) {
    if (з.В != 1 || !меткаВерна(з.Метка) || !действиеВерно) __builtin_trap();
    const std::string тело = kanal::Тело(з);
    const kanal::Разбор снова = kanal::Разобрать(черезКадр(тело));
    if (снова.ошибка || !равны(снова.запрос, з)) __builtin_trap();
    return;
  }
  // The first failing check decides, so each error says what held before it.
  const std::string &т = р.ошибка->Текст();
  if (т == "запрос не разобран") return;
  if (т == "версия запроса " + std::to_string(з.В) + " не поддерживается") {
    if (з.В == 1) __builtin_trap();
    return;
  }
  if (з.В != 1) __builtin_trap();
  if (т == "метка запроса неверна") {
    if (меткаВерна(з.Метка)) __builtin_trap();
    return;
  }
  if (!меткаВерна(з.Метка) || действиеВерно) __builtin_trap();
  if (т == "настройка при опускании не нужна") {
    if (з.Действие != "opustit") __builtin_trap();
  } else if (т == "настройка не передана") {
    if (з.Действие != "podnyat") __builtin_trap();
  } else if (т == "неизвестное задание") {
    if (з.Действие == "opustit" || з.Действие == "podnyat") __builtin_trap();
  } else {
    __builtin_trap();
  }
}

void проверитьОтвет(const std::string &текст) {
  const auto о = kanal::РазобратьОтвет(текст);
  if (!о) {
    if (о.error().Текст() != "ответ помощника не разобран") __builtin_trap();
    return;
  }
  const auto снова = kanal::РазобратьОтвет(черезКадр(kanal::Тело(*о)));
  if (!снова || снова->Метка != о->Метка || снова->Ошибка != о->Ошибка) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *данные, std::size_t n) {
  if (n == 0) return 0;
  const std::size_t порция = (данные[0] & 0x80) ? SIZE_MAX : 1 + данные[0] % 16;
  const std::string_view поток(reinterpret_cast<const char *>(данные) + 1, n - 1);
  std::size_t позиция = 0;
  const auto тело = kanal::Прочитать([&](char *буфер, std::size_t m) -> osnova::Итог<std::size_t> {
    const std::size_t к = std::min({m, порция, поток.size() - позиция});
    std::memcpy(буфер, поток.data() + позиция, к);
    позиция += к;
    return к;
  });

  const std::uint32_t длина =
      поток.size() < 4
          ? 0
          : static_cast<std::uint8_t>(поток[0]) | static_cast<std::uint8_t>(поток[1]) << 8 |
                static_cast<std::uint8_t>(поток[2]) << 16 |
                static_cast<std::uint32_t>(static_cast<std::uint8_t>(поток[3])) << 24;
  // What the bytes alone say the result must be.
  if (поток.size() >= 4 && (длина == 0 || длина > kanal::НаибольшееТело)) {
    // Refused on the header alone: nothing past it was read.
    if (тело || тело.error().Текст() != "длина сообщения недопустима" || позиция != 4)
      __builtin_trap();
  } else if (поток.size() < 4 || поток.size() - 4 < длина) {
    if (тело || !тело.error().Есть(kanal::КонецПотока)) __builtin_trap();
  } else if (!тело || тело->size() != длина || поток.substr(4, длина) != *тело ||
             позиция != 4 + длина) {
    __builtin_trap();
  }

  // Without a frame the JSON checks still get the raw bytes.
  const std::string текст = тело ? *тело : std::string(поток);
  проверитьЗапрос(текст);
  проверитьОтвет(текст);
  return 0;
}
