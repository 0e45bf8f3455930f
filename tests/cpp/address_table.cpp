/*
 * Loads the shared table of request targets and expected asset keys, one tab-separated pair per
 * line, skipping blank lines and lines starting with '#'.
 */
#include "address_table.hpp"

#include <fstream>
#include <stdexcept>

namespace pemtrix::test {

std::vector<AddressCase> read_address_table() {
  std::ifstream in(PEMTRIX_ADDRESS_TABLE);
  if (!in) throw std::runtime_error("cannot open " + std::string(PEMTRIX_ADDRESS_TABLE));
  std::vector<AddressCase> cases;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    // Exactly one tab is required; none or two throw with the file and line number, which counts
    // skipped lines too.
    if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) {
      throw std::runtime_error(std::string(PEMTRIX_ADDRESS_TABLE) + ":" + std::to_string(number) +
                               ": expected 'target<TAB>key'");
    }
    cases.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  // An empty table would let every consuming loop pass without checking anything.
  if (cases.empty()) throw std::runtime_error("no cases in " + std::string(PEMTRIX_ADDRESS_TABLE));
  return cases;
}

}  // namespace pemtrix::test
