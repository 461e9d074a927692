/*
 * Edits a semicolon-separated search path held as text, without touching the system. Both
 * functions cut the value at each ';' and compare the stripped entries with the folder through
 * puti::Тот. Both return nullopt when nothing has to change, so a caller can tell that from a new
 * value.
 */
#include "doustanovka/doustanovka.h"

#include "puti/puti.h"

namespace doustanovka {

namespace {

// An entry as the shell reads it: blanks and quotes around it do not count.
std::string_view голая(std::string_view з) {
  while (!з.empty() && (з.front() == ' ' || з.front() == '"')) з.remove_prefix(1);
  while (!з.empty() && (з.back() == ' ' || з.back() == '"')) з.remove_suffix(1);
  return з;
}

} // namespace

std::optional<std::string> ДобавитьВПуть(std::string_view значение, std::string_view папка) {
  for (std::string_view остаток = значение;;) {
    const size_t конец = остаток.find(';');
    const std::string_view запись = голая(остаток.substr(0, конец));
    if (!запись.empty() && puti::Тот(запись, папка)) return std::nullopt;
    if (конец == std::string_view::npos) break;
    остаток.remove_prefix(конец + 1);
  }
  std::string новое(значение);
  // An old value that ends in ';' gets no second one, and an empty value becomes the folder alone.
  if (!новое.empty() && новое.back() != ';') новое += ';';
  новое += папка;
  return новое;
}

std::optional<std::string> УбратьИзПути(std::string_view значение, std::string_view папка) {
  std::string новое;
  bool убрано = false, первая = true;
  for (std::string_view остаток = значение;;) {
    const size_t конец = остаток.find(';');
    const std::string_view запись = остаток.substr(0, конец);
    const std::string_view голое = голая(запись);
    if (!голое.empty() && puti::Тот(голое, папка)) {
      убрано = true;
    } else {
      // The flag decides here, not an empty новое: a leading empty entry adds no text yet still
      // needs its separator. Removing X from ";X;B" gives ";B".
      if (!первая) новое += ';';
      новое += запись;
      первая = false;
    }
    if (конец == std::string_view::npos) break;
    остаток.remove_prefix(конец + 1);
  }
  if (!убрано) return std::nullopt;
  return новое;
}

} // namespace doustanovka
