/*
 * Turns a directive list into its header text and finds a directive by name, where the first match
 * wins; one template serves both the const and the non-const lookup.
 */
#include "core/content_security_policy.hpp"

#include <algorithm>

namespace pemtrix {

namespace {

template <typename List>
auto find_in(List& directives, std::string_view name) -> decltype(&directives.front()) {
  auto found = std::find_if(directives.begin(), directives.end(),
                            [name](const CspDirective& d) { return d.name == name; });
  return found == directives.end() ? nullptr : &*found;
}

}  // namespace

std::string serialise_policy(const CspDirectiveList& directives) {
  std::string header;
  // E.g. img-src with 'self' and data:, then object-src with 'none', gives "img-src 'self' data:;
  // object-src 'none'"; an empty list gives an empty string.
  for (const CspDirective& directive : directives) {
    if (!header.empty()) header += "; ";
    header += directive.name;
    for (const std::string& source : directive.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

CspDirective* find_directive(CspDirectiveList& directives, std::string_view name) {
  return find_in(directives, name);
}

const CspDirective* find_directive(const CspDirectiveList& directives, std::string_view name) {
  return find_in(directives, name);
}

}  // namespace pemtrix
