// The Windows-side tests' entry. Code under test that elevates itself starts
// its own program again with a command of the product ("tunnel-install …");
// in a test run that program is this one, which would run every test again,
// reach the same start and wait on itself without end. A start with such an
// argument and no test filter ends at once instead, as a failed child.
//
// The arguments are taken wide, so that a filter naming Cyrillic tests
// reaches gtest whole (the narrow argv has them in the ANSI code page).
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

int main() {
  int argc = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 4;
  bool командаПродукта = false, выбраныТесты = false;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view а(argv[i]);
    if (а.rfind(L"--gtest_filter=", 0) == 0) выбраныТесты = true;
    if (а.rfind(L"-", 0) != 0) командаПродукта = true;
  }
  if (командаПродукта && !выбраныТесты) {
    std::fprintf(stderr, "win-tests: started as the product (%ls): not running the tests again\n",
                 argv[1]);
    return 3;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
