#pragma once

// The shared table of request targets and the asset each must find
// (tests/fixtures/asset-addresses.tsv), read the same way by every consumer.

#include <string>
#include <vector>

namespace pemtrix::test {

struct AddressCase {
  std::string target;        // as sent on the wire: "/app%2Ejs"
  std::string expected_key;  // "/app.js"
};

// Throws std::runtime_error when the table is missing or a line is malformed.
std::vector<AddressCase> read_address_table();

}  // namespace pemtrix::test
