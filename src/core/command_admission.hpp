#pragma once

// Whether a page may call a host command: the key must be in the permission
// table, the calling window's label must match a grant, and the page must
// come from where the grant allows (for a local grant: exactly the host
// asset origin).

#include <string>

#include "core/permission_table.hpp"

namespace pemtrix {

struct CommandRequest {
  std::string key;           // "plugin:window|inner_size"
  std::string window_label;  // "main"
  std::string origin;        // origin of the calling page
};

struct Admission {
  bool allowed = false;
  std::string reason;  // why it was refused; empty when allowed
};

Admission admit(const PermissionTable& table, const CommandRequest& request);

}  // namespace pemtrix
