/*
 * Decides whether a command request may run. A deny grant that matches refuses first; after that
 * the key must have allow grants, one of them must match the window label, and one must match both
 * the window and the origin. Each refusal carries a reason that names the key and the check that
 * failed.
 */
#include "core/command_admission.hpp"

#include <algorithm>

#include "core/glob_pattern.hpp"
#include "core/settings.hpp"

namespace pemtrix {

namespace {

bool window_matches(const ResolvedGrant& grant, const std::string& label) {
  return std::any_of(grant.window_patterns.begin(), grant.window_patterns.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, label); });
}

bool origin_matches(const ResolvedGrant& grant, const std::string& origin) {
  // A local grant ignores remote_urls and accepts only the exact host asset origin; a remote grant
  // globs each URL pattern against the origin.
  if (grant.context == ExecutionContext::Local) return origin == settings::kHostAssetOrigin;
  return std::any_of(grant.remote_urls.begin(), grant.remote_urls.end(),
                     [&](const std::string& pattern) { return glob_matches(pattern, origin); });
}

bool any_grant_applies(const std::vector<ResolvedGrant>& grants, const CommandRequest& request) {
  return std::any_of(grants.begin(), grants.end(), [&](const ResolvedGrant& grant) {
    return window_matches(grant, request.window_label) && origin_matches(grant, request.origin);
  });
}

Admission refuse(std::string reason) { return {false, std::move(reason)}; }

}  // namespace

Admission admit(const PermissionTable& table, const CommandRequest& request) {
  const std::string command = "command '" + request.key + "'";
  // Deny runs before allow, so a deny grant matching both window and origin refuses even when an
  // allow grant matches too.
  if (auto denied = table.denied.find(request.key);
      denied != table.denied.end() && any_grant_applies(denied->second, request)) {
    return refuse(command + " is denied for window '" + request.window_label + "'");
  }

  auto allowed = table.allowed.find(request.key);
  if (allowed == table.allowed.end()) {
    return refuse(command + " is not in the permission table");
  }
  const auto& grants = allowed->second;
  // This is checked apart from the origin so the reason can tell a wrong window from a wrong
  // origin; e.g. a grant for "main*" admits window "main-2" here, and only the origin test below
  // can still refuse it.
  const bool window_granted = std::any_of(grants.begin(), grants.end(), [&](const ResolvedGrant& g) {
    return window_matches(g, request.window_label);
  });
  if (!window_granted) {
    return refuse(command + " is not granted to window '" + request.window_label + "'");
  }
  if (!any_grant_applies(grants, request)) {
    return refuse(command + " is only allowed for pages served by the host under " +
                  std::string(settings::kHostAssetOrigin) + ", not for '" + request.origin + "'");
  }
  return {true, {}};
}

}  // namespace pemtrix
