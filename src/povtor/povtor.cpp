/*
 * Judges a resend by method and send state alone.
 */
#include "povtor/povtor.h"

namespace povtor {

bool Можно(std::string_view метод, bool отправлен) {
  // Case-sensitive: a fully sent "get" yields false.
  return !отправлен || метод == "GET" || метод == "HEAD";
}

} // namespace povtor
