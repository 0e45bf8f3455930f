#pragma once

// The application context: everything the host was built with, made once
// before any window exists and only read afterwards.

#include <stdexcept>
#include <vector>

#include "core/asset_set.hpp"
#include "core/config.hpp"
#include "core/permission_catalogue.hpp"
#include "core/permission_table.hpp"

namespace pemtrix {

struct AppContext {
  Config config;
  const AssetSet* assets = nullptr;  // static for the process's lifetime
  PackageInfo package;
  PermissionTable permissions;
};

class ContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws ContextError with a message saying what is wrong.
AppContext create_app_context(const AssetSet& assets);

// The same with the permission inputs given, so a broken catalogue or
// capability can be tried.
AppContext create_app_context(const AssetSet& assets, const std::vector<CommandArea>& areas,
                              const std::vector<Capability>& capabilities);

}  // namespace pemtrix
