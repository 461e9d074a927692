// The Windows rules for splitting a command line into arguments, written
// from their documentation ("Parsing C++ command-line arguments",
// CommandLineToArgvW), to check what komstroka joins against them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace razbor {

// The arguments of a command line after the program's name: blanks and tabs
// part them outside quotes; 2n backslashes before a quote give n and the
// quote opens or closes; 2n+1 give n and a literal quote; other backslashes
// stand for themselves.
inline std::vector<std::string> Аргументы(std::string_view s) {
  std::vector<std::string> арги;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size()) return арги;
    std::string а;
    bool вКавычках = false;
    while (i < s.size() && (вКавычках || (s[i] != ' ' && s[i] != '\t'))) {
      if (s[i] == '\\') {
        size_t косых = 0;
        while (i < s.size() && s[i] == '\\') ++косых, ++i;
        if (i < s.size() && s[i] == '"') {
          а.append(косых / 2, '\\');
          if (косых % 2) а += s[i++];
        } else {
          а.append(косых, '\\');
        }
      } else if (s[i] == '"') {
        вКавычках = !вКавычках;
        ++i;
      } else {
        а += s[i++];
      }
    }
    арги.push_back(std::move(а));
  }
}

// The whole line: the program's name first (up to the closing quote when it
// starts with one, else up to a blank or a tab; no escapes), then its arguments.
inline std::vector<std::string> Строка(std::string_view s) {
  size_t конец;
  std::string программа;
  if (!s.empty() && s[0] == '"') {
    конец = s.find('"', 1);
    программа = std::string(s.substr(1, конец - 1));
    конец = конец == std::string_view::npos ? s.size() : конец + 1;
  } else {
    конец = s.find_first_of(" \t");
    if (конец == std::string_view::npos) конец = s.size();
    программа = std::string(s.substr(0, конец));
  }
  std::vector<std::string> всё{программа};
  for (auto &а : Аргументы(s.substr(конец))) всё.push_back(std::move(а));
  return всё;
}

} // namespace razbor
