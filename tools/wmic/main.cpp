// wmic BaseBoard get Manufacturer: prints the machine's board manufacturer
// (from <root>/system.json, else the host's) in the query tool's table form:
// a header line, one value line and an empty line, each padded with blanks
// to the column width and ended with CR CR LF.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "os/base/text.h"
#include "os/probes/probes.h"

namespace {

void Row(const std::string& text, std::size_t width) {
  std::string line = text;
  line.append(width - text.size() + 2, ' ');
  std::fputs(line.c_str(), stdout);
  std::fputs("\r\r\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(os::ToLowerA(argv[i]));
  if (args == std::vector<std::string>{"baseboard", "get", "manufacturer"}) {
    std::string maker = os::GetBoardManufacturer();
    if (maker.empty()) {
      std::fputs("No Instance(s) Available.\r\r\n", stderr);
      return 0;
    }
    const std::string header = "Manufacturer";
    std::size_t width = std::max(header.size(), maker.size());
    Row(header, width);
    Row(maker, width);
    std::fputs("\r\r\n", stdout);
    return 0;
  }
  std::fputs("Invalid query: only \"BaseBoard get Manufacturer\" is known here.\r\r\n", stderr);
  return 1;
}
