// A secret held in memory (an access token, a private key, a configuration
// carrying one): its bytes are wiped when it goes, so that a freed buffer
// does not keep it for whoever reads the memory next.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace osnova {

// Zeroes a string's buffer (its whole capacity) that held a secret, and
// leaves it empty. Through a volatile pointer: the compiler may not drop
// stores to memory that is about to be freed.
inline void Стереть(std::string &s) noexcept {
  volatile char *п = s.data();
  for (std::string::size_type i = 0; i < s.capacity(); ++i) п[i] = 0;
  s.clear();
}

// A string whose whole buffer is zeroed when it is destroyed or assigned
// over. It is passed wherever a const std::string & is taken; a copy into a
// plain string is a plain string again, so callers keep the secret in this
// type for as long as it lives.
class Тайна : public std::string {
public:
  using std::string::string;
  Тайна(std::string &&s) noexcept : std::string(std::move(s)) {}
  Тайна(const Тайна &) = default;
  Тайна(Тайна &&) noexcept = default;
  Тайна &operator=(const Тайна &о) {
    if (this != &о) {
      стереть();
      std::string::operator=(о);
    }
    return *this;
  }
  Тайна &operator=(Тайна &&о) noexcept {
    if (this != &о) {
      стереть();
      std::string::operator=(std::move(о));
    }
    return *this;
  }
  ~Тайна() { стереть(); }

  // Zeroes the buffer (its whole capacity) and leaves the string empty.
  void стереть() noexcept { Стереть(*this); }
};

// Appends to a secret without leaving a copy behind: where std::string would
// free its outgrown buffer as it is, this one moves to a larger buffer and
// wipes the old.
inline void Дописать(Тайна &т, std::string_view кусок) {
  if (т.size() + кусок.size() > т.capacity()) {
    Тайна больше;
    больше.reserve(std::max(т.capacity() * 2, т.size() + кусок.size()));
    больше.append(т);
    т = std::move(больше);
  }
  т.append(кусок);
}

} // namespace osnova
