// The program's one error type: a finished Russian phrase, an optional cause
// (kept by wrapping with %w), an identity for the few distinguished errors and
// an optional typed payload (an API refusal's code, a stage of an entry switch).
#pragma once

#include <any>
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace osnova {

class Ошибка {
public:
  explicit Ошибка(std::string текст) : текст_(std::move(текст)) {}

  // A distinguished error: copies of it are recognised by Есть, whatever
  // their text, and a different error with the same text is not.
  static Ошибка Особая(std::string текст) {
    Ошибка о(std::move(текст));
    о.метка_ = std::make_shared<const char>(0);
    return о;
  }

  const std::string &Текст() const { return текст_; }
  const Ошибка *Причина() const { return причина_.get(); }

  // True when this error or one of its causes is (a copy of) особая.
  bool Есть(const Ошибка &особая) const {
    if (!особая.метка_) return false;
    for (const Ошибка *о = this; о; о = о->Причина())
      if (о->метка_ == особая.метка_) return true;
    return false;
  }

  // The first payload of type T along the chain of causes.
  template <class T> const T *Данные() const {
    for (const Ошибка *о = this; о; о = о->Причина())
      if (о->данные_)
        if (auto *п = std::any_cast<T>(о->данные_.get())) return п;
    return nullptr;
  }

  template <class T> Ошибка СДанными(T данные) && {
    данные_ = std::make_shared<std::any>(std::move(данные));
    return std::move(*this);
  }

  Ошибка СПричиной(Ошибка причина) && {
    причина_ = std::make_shared<const Ошибка>(std::move(причина));
    return std::move(*this);
  }

private:
  std::string текст_;
  std::shared_ptr<const Ошибка> причина_;
  std::shared_ptr<const char> метка_;
  std::shared_ptr<std::any> данные_;
};

// A value or the error. It cannot be dropped unseen: a caller that means to
// ignore a result says so with (void) and why.
template <class T> class [[nodiscard]] Итог : public std::expected<T, Ошибка> {
public:
  using std::expected<T, Ошибка>::expected;
  using std::expected<T, Ошибка>::operator=;
  Итог() = default;
  Итог(std::expected<T, Ошибка> e) : std::expected<T, Ошибка>(std::move(e)) {}
};
using Готово = Итог<void>;

inline std::unexpected<Ошибка> Сбой(std::string текст) {
  return std::unexpected<Ошибка>(Ошибка(std::move(текст)));
}
inline std::unexpected<Ошибка> Сбой(Ошибка о) {
  return std::unexpected<Ошибка>(std::move(о));
}

} // namespace osnova
