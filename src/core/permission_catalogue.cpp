/*
 * Builds the permission catalogue from a list of command areas. Each command gets an allow and a
 * deny permission, both prefixed with the area name and using a kebab-case command name. Each area
 * gets a default set holding the allow permissions of its default commands, and one umbrella set
 * lists every area default. The built-in area list is built once and handed out by reference.
 * Identifiers and command keys both come from command_key, allow_permission_name and
 * deny_permission_name, so sets and permissions always name commands by the same rule.
 */
#include "core/permission_catalogue.hpp"

#include <algorithm>
#include <stdexcept>

namespace pemtrix {

namespace {

// Only underscores change, so "inner_size" becomes "inner-size"; case and every other character
// stay as given.
std::string kebab(std::string_view command) {
  std::string name(command);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// Each entry is the area name, its default commands, then its other commands. A command listed in
// both lists of one area makes make_permission_catalogue throw.
std::vector<CommandArea> make_built_in_areas() {
  return {
      {"app",
       {"name", "version", "framework_version", "identifier", "bundle_type",
        "supports_multiple_windows", "register_listener", "remove_listener"},
       {"app_show", "app_hide", "set_app_theme", "set_dock_visibility", "default_window_icon",
        "fetch_data_store_identifiers", "remove_data_store"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, {}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"menu",
       {"new", "new_item", "text", "set_text", "is_checked", "set_checked", "is_enabled",
        "set_enabled", "set_accelerator", "set_icon", "append", "prepend", "insert", "remove",
        "remove_at", "items", "get", "popup", "create_default", "set_as_app_menu",
        "set_as_window_menu", "set_as_help_menu"},
       {}},
      {"path",
       {"join", "normalize", "resolve", "dirname", "basename", "extname", "is_absolute",
        "resolve_directory"},
       {}},
      {"resources", {"close"}, {}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_temp_dir_path",
        "set_menu", "set_show_menu_on_left_click", "set_title", "set_tooltip", "set_visible",
        "is_visible"},
       {}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
        "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
        "set_webview_background_color", "reparent", "print", "clear_all_browsing_data"}},
      // Queries plus the maximise toggle; nothing that changes a window is a default.
      {"window",
       {"get_all_windows", "title", "scale_factor", "inner_position", "outer_position",
        "inner_size", "outer_size", "theme", "current_monitor", "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "is_focused",
        "is_visible", "is_enabled", "is_fullscreen", "is_minimized", "is_maximized",
        "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_decorated",
        "is_always_on_top", "is_content_protected", "is_on_all_workspaces",
        "internal_toggle_maximize"},
       {"create", "set_title", "set_size", "set_min_size", "set_max_size", "set_position",
        "center", "maximize", "unmaximize", "minimize", "unminimize", "toggle_maximize", "show",
        "hide", "close", "destroy", "set_focus", "set_resizable", "set_maximizable",
        "set_minimizable", "set_closable", "set_decorations", "set_shadow", "set_always_on_top",
        "set_always_on_bottom", "set_content_protected", "set_fullscreen", "set_skip_taskbar",
        "set_icon", "set_theme", "set_enabled", "set_cursor_grab", "set_cursor_visible",
        "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events", "start_dragging",
        "start_resize_dragging", "request_user_attention", "set_progress_bar",
        "set_visible_on_all_workspaces"}},
  };
}

}  // namespace

// Area and command are used as given, without kebab-casing: ("window", "inner_size") gives
// "plugin:window|inner_size", the text stored in the allow and deny lists.
std::string command_key(std::string_view area, std::string_view command) {
  return "plugin:" + std::string(area) + "|" + std::string(command);
}

std::string allow_permission_name(std::string_view command) { return "allow-" + kebab(command); }

std::string deny_permission_name(std::string_view command) { return "deny-" + kebab(command); }

// A function-local static is built on the first call, with initialisation that the language makes
// thread-safe, and every later call returns that same vector.
const std::vector<CommandArea>& built_in_command_areas() {
  static const std::vector<CommandArea> areas = make_built_in_areas();
  return areas;
}

PermissionCatalogue make_permission_catalogue(const std::vector<CommandArea>& areas) {
  PermissionCatalogue catalogue;
  PermissionSet umbrella{std::string(kUmbrellaDefaultSet),
                         "Default permissions of every built-in command area.", {}};

  for (const CommandArea& area : areas) {
    // The prefix qualifies every identifier of this area: in area "window" the command "set_title"
    // gets "window:allow-set-title" and "window:deny-set-title".
    const std::string prefix = area.name + ":";
    // The lambda is shared by both command lists, so default and other commands get identical
    // permission pairs.
    auto add_command = [&](const std::string& command) {
      const std::string key = command_key(area.name, command);
      // The key sits only in the allow permission's allow list and only in the deny permission's
      // deny list.
      Permission allow{prefix + allow_permission_name(command),
                       "Enables the " + command + " command without any pre-configured scope.",
                       {key}, {}};
      Permission deny{prefix + deny_permission_name(command),
                      "Denies the " + command + " command without any pre-configured scope.",
                      {}, {key}};
      // A command listed twice would silently keep one description; refuse it.
      if (catalogue.permissions.count(allow.identifier) != 0) {
        // Only the allow identifier is checked because the deny identifier comes from the same
        // command by the same rule and is inserted alongside it. Two spellings that kebab-case
        // alike, such as "a_b" and "a-b", also land here.
        throw std::invalid_argument("command area '" + area.name + "' lists command '" + command +
                                    "' twice");
      }
      // emplace never replaces an existing entry, so without the check above a repeated command
      // would keep its first description.
      catalogue.permissions.emplace(allow.identifier, std::move(allow));
      catalogue.permissions.emplace(deny.identifier, std::move(deny));
    };

    PermissionSet area_default{prefix + "default",
                               "Default permissions of the " + area.name + " area.", {}};
    for (const std::string& command : area.default_commands) {
      add_command(command);
      // Only allow permissions join an area default; no deny permission is a member of any set
      // built here.
      area_default.members.push_back(prefix + allow_permission_name(command));
    }
    // These commands get their pair of permissions but appear in no default set.
    for (const std::string& command : area.other_commands) add_command(command);

    // The umbrella lists set identifiers, not permissions, so resolving "core:default" expands
    // each area default in the order the areas were given.
    umbrella.members.push_back(area_default.identifier);
    catalogue.sets.emplace(area_default.identifier, std::move(area_default));
  }
  // The umbrella is added after the loop, once every area default identifier has been collected.
  catalogue.sets.emplace(umbrella.identifier, std::move(umbrella));
  return catalogue;
}

}  // namespace pemtrix
