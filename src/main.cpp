#include <cstdio>

int main() {
  std::fputs("vivograph: the terminal front end is not built yet\n", stderr);
  return 1;
}
