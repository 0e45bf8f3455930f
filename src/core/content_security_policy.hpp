#pragma once

// A content security policy as an ordered list of directives, and its header
// form: "name src src; name src".

#include <string>
#include <string_view>
#include <vector>

namespace pemtrix {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;

  bool operator==(const CspDirective& other) const {
    return name == other.name && sources == other.sources;
  }
};

using CspDirectiveList = std::vector<CspDirective>;

std::string serialise_policy(const CspDirectiveList& directives);

// First directive with this name, or nullptr.
CspDirective* find_directive(CspDirectiveList& directives, std::string_view name);
const CspDirective* find_directive(const CspDirectiveList& directives, std::string_view name);

}  // namespace pemtrix
