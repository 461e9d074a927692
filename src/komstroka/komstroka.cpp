#include "komstroka/komstroka.h"

namespace komstroka {

namespace {

bool нуженВКавычках(std::string_view s) {
  return s.empty() || s.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void дописатьЧасть(std::string &куда, std::string_view s) {
  if (!нуженВКавычках(s)) {
    куда += s;
    return;
  }
  куда += '"';
  size_t косых = 0;
  for (const char c : s) {
    if (c == '\\') {
      ++косых;
      continue;
    }
    // Backslashes count only before a quote: there each one is doubled and
    // the quote itself escaped.
    if (c == '"')
      куда.append(косых * 2 + 1, '\\');
    else
      куда.append(косых, '\\');
    косых = 0;
    куда += c;
  }
  // The closing quote follows: the trailing backslashes must not escape it.
  куда.append(косых * 2, '\\');
  куда += '"';
}

std::string вКавычках(const std::string &а) {
  if (а.empty()) return "\"\"";
  std::string s;
  size_t косых = 0;
  for (const char c : а) {
    if (c == '\\') {
      ++косых;
      s += c;
      continue;
    }
    // A quote is escaped, and the backslashes right before it doubled.
    if (c == '"') s.append(косых + 1, '\\');
    косых = 0;
    s += c;
  }
  if (а.find_first_of(" \t") == std::string::npos) return s;
  // Enclosed: trailing backslashes are doubled too, or they would escape the
  // closing quote and swallow the next argument.
  return "\"" + s + std::string(косых, '\\') + "\"";
}

} // namespace

std::string ДляЗапуска(std::string_view программа, const std::vector<std::string> &аргументы) {
  std::string строка;
  дописатьЧасть(строка, программа);
  for (const std::string &а : аргументы) {
    строка += ' ';
    дописатьЧасть(строка, а);
  }
  return строка;
}

std::string ДляПрав(const std::vector<std::string> &аргументы) {
  std::string s;
  for (size_t i = 0; i < аргументы.size(); ++i) s += (i ? " " : "") + вКавычках(аргументы[i]);
  return s;
}

std::string ПослеПрограммы(std::string_view строка) {
  size_t i = 0;
  if (!строка.empty() && строка[0] == '"') {
    const size_t з = строка.find('"', 1);
    i = з == std::string_view::npos ? строка.size() : з + 1;
  } else {
    while (i < строка.size() && строка[i] != ' ' && строка[i] != '\t') ++i;
  }
  while (i < строка.size() && (строка[i] == ' ' || строка[i] == '\t')) ++i;
  return std::string(строка.substr(i));
}

} // namespace komstroka
