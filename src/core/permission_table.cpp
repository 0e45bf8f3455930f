/*
 * Turns capabilities into a permission table. Each permission or set a capability names is
 * expanded recursively through the catalogue, and the command keys it allows or denies are
 * collected. Each capability then adds one grant, copied from its window, webview, context and
 * remote fields, to every key it reached.
 */
#include "core/permission_table.hpp"

#include <set>

namespace pemtrix {

namespace {

// Sets, so a key reached through several permissions or sets counts once per capability.
struct CommandKeys {
  std::set<std::string> allow;
  std::set<std::string> deny;
};

// path is the chain of sets being expanded right now. Meeting a set already on it is a cycle,
// while the same set reached again along a separate branch is simply expanded again. Sets are
// looked up before permissions, so an identifier present in both maps is treated as a set.
void expand(const PermissionCatalogue& catalogue, const std::string& capability,
            const std::string& identifier, std::vector<std::string>& path, CommandKeys& keys) {
  if (auto set = catalogue.sets.find(identifier); set != catalogue.sets.end()) {
    for (const std::string& open : path) {
      if (open == identifier) {
        throw PermissionError("permission set '" + identifier + "' includes itself (capability '" +
                              capability + "')");
      }
    }
    path.push_back(identifier);
    for (const std::string& member : set->second.members) {
      expand(catalogue, capability, member, path, keys);
    }
    path.pop_back();
    return;
  }
  auto permission = catalogue.permissions.find(identifier);
  if (permission == catalogue.permissions.end()) {
    // The message names the enclosing set when there is one, for example "unknown permission or
    // set 'x' in set 'window:default' (capability 'default')".
    std::string where = path.empty() ? "capability '" + capability + "'"
                                     : "set '" + path.back() + "' (capability '" + capability + "')";
    throw PermissionError("unknown permission or set '" + identifier + "' in " + where);
  }
  keys.allow.insert(permission->second.allow.begin(), permission->second.allow.end());
  keys.deny.insert(permission->second.deny.begin(), permission->second.deny.end());
}

}  // namespace

std::vector<Capability> host_capabilities() {
  Capability capability;
  capability.identifier = "default";
  capability.window_patterns = {"main"};
  capability.context = ExecutionContext::Local;
  capability.permissions = {std::string(kUmbrellaDefaultSet)};
  return {capability};
}

PermissionTable resolve_permissions(const PermissionCatalogue& catalogue,
                                    const std::vector<Capability>& capabilities) {
  PermissionTable table;
  for (const Capability& capability : capabilities) {
    CommandKeys keys;
    std::vector<std::string> path;
    for (const std::string& identifier : capability.permissions) {
      expand(catalogue, capability.identifier, identifier, path, keys);
    }
    // One grant per command and capability, however many sets reach it.
    const ResolvedGrant grant{capability.window_patterns, capability.webview_patterns,
                              capability.context, capability.remote_urls, std::nullopt};
    // A key can get grants in both maps. Each key's list of grants follows the order of the
    // capabilities.
    for (const std::string& key : keys.allow) table.allowed[key].push_back(grant);
    for (const std::string& key : keys.deny) table.denied[key].push_back(grant);
  }
  return table;
}

}  // namespace pemtrix
