#pragma once

// The host's fixed configuration: identity, application settings, build
// inputs and security settings, plus the package information carried beside
// it. Compiled in; nothing reads or changes it at run time.

#include <optional>
#include <string>
#include <vector>

#include "core/content_security_policy.hpp"
#include "core/window_record.hpp"

namespace pemtrix {

struct Identity {
  std::string product_name;
  std::string executable_name;
  std::string version;
  std::string application_identifier;
};

struct SemanticVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;

  std::string to_string() const;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::vector<std::string> authors;
  std::string description;
  std::string build_package_name;
};

struct ApplicationSettings {
  std::vector<WindowRecord> windows;
  bool tray_icon = false;
  bool inject_global_api = false;  // no scripting-API object in pages
  bool macos_private_api = false;
};

struct BuildInputs {
  std::string page_folder;  // relative to the host's source folder
  std::optional<std::string> development_server_address;
  std::vector<std::string> icons;
};

// Which directives get the asset set's digests and per-response nonces
// before a page document is served.
struct PolicyExtension {
  bool script_src = true;
  bool style_src = true;
};

enum class IsolationLayer { None };

struct SecuritySettings {
  std::optional<CspDirectiveList> content_security_policy;
  std::optional<CspDirectiveList> development_policy;
  PolicyExtension policy_extension;
  bool freeze_prototype = false;
  bool local_file_protocol = false;
  IsolationLayer isolation = IsolationLayer::None;
};

struct Config {
  Identity identity;
  ApplicationSettings app;
  BuildInputs build;
  SecuritySettings security;
};

// The twelve-directive policy the host attaches to the documents it serves.
CspDirectiveList host_content_security_policy();

Config host_config();
PackageInfo host_package_info();

}  // namespace pemtrix
