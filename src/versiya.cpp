// The program's version. It lives in a marked block of fixed size rather than
// in a literal the compiler may fold into its callers: the updater's tests
// make releases of other versions from this very program by rewriting the
// block of a copy ("ZELK-VERSIYA:" and the version, then zero bytes).
#include <cstddef>
#include <string>

#include "obshchee.h"

namespace {

constexpr std::size_t размерБлока = 32;
constexpr char метка[] = "ZELK-VERSIYA:";

extern "C" {
// Read through volatile: every read comes from the file as it lies on disk.
[[gnu::used]] const volatile char zelk_versiya_blok[размерБлока] = "ZELK-VERSIYA:7.4";
}

std::string прочитать() {
  std::string т;
  for (std::size_t i = sizeof метка - 1; i < размерБлока && zelk_versiya_blok[i] != '\0'; ++i)
    т += zelk_versiya_blok[i];
  return т.empty() ? std::string("7.4") : т;
}

} // namespace

const std::string &версия() {
  static const std::string в = прочитать();
  return в;
}

const std::string &версияПлатформы() {
  static const std::string в = версия() + "-windows";
  return в;
}
