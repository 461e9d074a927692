// The floor for the start-up figure: a static program that prints one line.
#include <cstdio>

int main() {
  std::puts("ZELK для компьютера 7.4");
  return 0;
}
