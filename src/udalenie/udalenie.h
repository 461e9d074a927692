// Removing the program: what runs after it has ended, and the last line of
// the removal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace udalenie {

// A name the command below may carry as it is: relative, no "." or ".."
// parts, only letters, digits, ".", "-", "_" and backslashes between parts.
// Anything else (blanks, quotes, %, ^, &, parentheses) would mean something
// to cmd.
bool ИмяГодится(std::string_view имя);

// cmd's command line (after /c) that runs once this program has ended: it
// first reads its standard input to the end (which comes when the last holder
// of the pipe's other end, this program, has ended, however it ends), then
// deletes the files (names relative to its working folder; a link is deleted
// itself, never what it leads to) and removes the directories, each only when
// empty. The program's own image may stay held a moment after its end:
// deleting the files and removing the last directory are tried again, a
// second apart (ping is the pause cmd has everywhere), up to попыток times,
// until that directory is gone. Nothing when a name is unfit, or when there
// is nothing to do.
std::optional<std::string> КомандаПосле(const std::vector<std::string> &файлы,
                                        const std::vector<std::string> &каталоги,
                                        std::string_view ping, int попыток = 10);

// One item of the installation and what became of it.
struct Шаг {
  std::string что; // "служба туннеля", "ярлык на рабочем столе" …
  bool был = false;    // it was there when the removal began
  std::string причина; // why it is still there; empty when it is gone
};

// The removal's last line: nothing was there, everything went, or what is
// left and why. вход: where the sign-in was kept (--keep-account), or empty.
std::string ПоследняяСтрока(const std::vector<Шаг> &шаги, std::string_view вход);

} // namespace udalenie
