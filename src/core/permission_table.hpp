#pragma once

// Resolving capabilities against the permission catalogue into the table of
// allowed (and denied) commands that a page's command request is checked
// against.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/permission_catalogue.hpp"

namespace pemtrix {

enum class ExecutionContext { Local, Remote };

// Which pages may use a set of permissions: windows by label pattern, and
// either only the host's own pages (local) or listed remote addresses.
struct Capability {
  std::string identifier;
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> remote_urls;
  std::vector<std::string> permissions;
};

struct ResolvedGrant {
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;  // empty: none
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> remote_urls;
  std::optional<std::string> scope;

  bool operator==(const ResolvedGrant& other) const {
    return window_patterns == other.window_patterns && webview_patterns == other.webview_patterns &&
           context == other.context && remote_urls == other.remote_urls && scope == other.scope;
  }
};

struct PermissionTable {
  std::map<std::string, std::vector<ResolvedGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<ResolvedGrant>, std::less<>> denied;
};

class PermissionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The host's only capability: the umbrella default set for the window "main",
// local pages only.
std::vector<Capability> host_capabilities();

// Throws PermissionError when a capability names a permission or set that the
// catalogue does not have, or when sets include each other in a cycle.
PermissionTable resolve_permissions(const PermissionCatalogue& catalogue,
                                    const std::vector<Capability>& capabilities);

}  // namespace pemtrix
