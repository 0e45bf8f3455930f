#pragma once

// The configuration of one window: a flat record of named options. Sizes and
// positions are logical pixels (the display scale applies on top). An unset
// std::optional means "leave it to the system, engine or framework".

#include <optional>
#include <string>
#include <vector>

#include "core/settings.hpp"

namespace pemtrix {

enum class ScrollBarStyle { Default, FluentOverlay };
enum class WindowTheme { Light, Dark };

struct WindowRecord {
  std::string label;
  bool create_at_start = true;
  std::string start_address;  // empty: the embedded page document
  std::string title;

  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool centred = false;

  bool resizable = true;
  bool maximisable = true;
  bool minimisable = true;
  bool closable = true;
  bool full_screen = false;
  bool maximised = false;
  bool takes_focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool on_all_workspaces = false;
  bool hidden_from_taskbar = false;
  bool content_protection = false;

  // On: the host's own drop target sits over the web view, so drags from
  // other programs reach the host and never the page.
  bool native_file_drop = true;
  bool keyboard_zoom = false;
  bool private_browsing = false;
  bool browser_extensions = false;
  bool secure_custom_scheme = false;  // the asset origin stays on http
  bool general_autofill = true;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  bool no_redirection_bitmap = false;
  std::optional<bool> developer_tools;

  std::optional<WindowTheme> theme;
  std::optional<std::string> background_colour;
  std::optional<bool> background_throttling;
  std::optional<std::string> user_agent;
  std::optional<std::string> proxy_address;
  std::optional<std::string> browsing_data_folder;
  std::optional<std::string> extra_engine_arguments;
  std::optional<std::string> window_class_name;
  std::optional<std::string> parent_window;
  std::optional<double> prevent_overflow_margin;
  std::optional<std::string> window_effects;

  // Read only on other systems; neutral here.
  std::optional<std::string> title_bar_style;
  std::optional<std::string> tabbing_identifier;
  bool hidden_title = false;
  bool accept_first_mouse = false;
};

// The host's one window. Against the framework's defaults it sets the start
// address, the title, the size and the minimum size; the rest stays default.
inline WindowRecord main_window_record() {
  WindowRecord record;
  record.label = "main";
  record.start_address = std::string(settings::kWorkspaceOrigin) + "/";
  record.title = "pemtrix";
  record.width = 1200;
  record.height = 800;
  record.min_width = 640;
  record.min_height = 480;
  return record;
}

}  // namespace pemtrix
