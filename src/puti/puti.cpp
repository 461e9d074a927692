/*
 * Normalizes path text and compares the results. Очистить splits off the volume, resolves the
 * remaining parts on a stack and joins them with backslashes; Внутри and Тот compare cleaned,
 * lower-cased copies, so links are not resolved.
 */
#include "puti/puti.h"

#include <vector>

#include "osnova/tekst.h"

namespace puti {

namespace {

bool разделитель(char c) {
  return c == '\\' || c == '/';
}

} // namespace

std::string Очистить(std::string_view путь) {
  std::string начало;
  size_t i = 0;
  if (путь.size() >= 2 && разделитель(путь[0]) && разделитель(путь[1])) {
    // A share: "\\server\share" is the volume; ".." never climbs above it.
    начало = "\\\\";
    i = 2;
    for (int часть = 0; часть < 2 && i < путь.size(); ++часть) {
      while (i < путь.size() && !разделитель(путь[i])) начало += путь[i++];
      if (часть == 0 && i < путь.size()) {
        начало += '\\';
        ++i;
      }
    }
  } else if (путь.size() >= 2 && путь[1] == ':') {
    начало = std::string(путь.substr(0, 2));
    i = 2;
  }
  // A separator right after the volume makes the path rooted, which decides what a surplus ".."
  // does: "C:\a\..\..\b" becomes "C:\b", while "a\..\..\b" becomes "..\b".
  const bool отКорня = i < путь.size() && разделитель(путь[i]);
  std::vector<std::string_view> части;
  while (i < путь.size()) {
    while (i < путь.size() && разделитель(путь[i])) ++i;
    const size_t с = i;
    while (i < путь.size() && !разделитель(путь[i])) ++i;
    const std::string_view часть = путь.substr(с, i - с);
    if (часть.empty() || часть == ".") continue;
    if (часть == "..") {
      if (!части.empty() && части.back() != "..")
        части.pop_back();
      else if (!отКорня)
        части.push_back(часть);
      continue;
    }
    части.push_back(часть);
  }
  std::string итог = начало;
  if (отКорня) итог += '\\';
  for (size_t k = 0; k < части.size(); ++k) {
    if (k > 0) итог += '\\';
    итог += части[k];
  }
  // Empty input and parts that cancel out, as in "a\..", both give ".".
  if (итог.empty()) итог = ".";
  return итог;
}

bool Внутри(std::string_view путь, std::string_view каталог) {
  const std::string п = osnova::ВНижнийРегистр(Очистить(путь));
  std::string к = osnova::ВНижнийРегистр(Очистить(каталог));
  // The closing backslash ends the match at a part boundary: "C:\ab" is not inside "C:\a". A
  // cleaned "C:\" already has one.
  if (к.empty() || к.back() != '\\') к += '\\';
  return п.size() > к.size() && п.compare(0, к.size(), к) == 0;
}

bool Тот(std::string_view путь, std::string_view другой) {
  return osnova::ВНижнийРегистр(Очистить(путь)) == osnova::ВНижнийРегистр(Очистить(другой));
}

} // namespace puti
