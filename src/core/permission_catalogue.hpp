#pragma once

// The framework's permission catalogue for its built-in command areas. Every
// command has one permission that allows it and one that denies it, named by
// one rule: command "inner_size" of area "window" gets "window:allow-inner-size"
// and "window:deny-inner-size". Each area has a default set ("window:default")
// and "core:default" combines the area defaults.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pemtrix {

struct CommandArea {
  std::string name;
  std::vector<std::string> default_commands;  // what the area's default set allows
  std::vector<std::string> other_commands;    // in the catalogue, not in the default set
};

struct Permission {
  std::string identifier;
  std::string description;
  std::vector<std::string> allow;  // command keys
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;  // permission or set identifiers
};

struct PermissionCatalogue {
  std::map<std::string, Permission, std::less<>> permissions;
  std::map<std::string, PermissionSet, std::less<>> sets;
};

inline constexpr std::string_view kUmbrellaDefaultSet = "core:default";

// "plugin:window|inner_size": the key a page's command request carries.
std::string command_key(std::string_view area, std::string_view command);

// "allow-inner-size" / "deny-inner-size" for command "inner_size".
std::string allow_permission_name(std::string_view command);
std::string deny_permission_name(std::string_view command);

const std::vector<CommandArea>& built_in_command_areas();

PermissionCatalogue make_permission_catalogue(const std::vector<CommandArea>& areas);

}  // namespace pemtrix
