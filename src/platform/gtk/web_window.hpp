#pragma once

// The host's windows on GTK: each is a GtkWindow holding one WebKitWebView.
// The set knows every window by its web view and opens a window when a page
// calls window.open (after a click; WebKit blocks it otherwise). Closing a
// window opened from a record (the main window) closes the windows its pages
// opened and ends the event loop.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/window_record.hpp"
#include "platform/gtk/command_scheme.hpp"
#include "platform/gtk/window_state.hpp"

namespace pemtrix::platform::gtk {

class WindowSet {
 public:
  // draw_on_cpu: paint pages with WebKit's own CPU renderer instead of GL.
  WindowSet(WebKitWebContext* context, bool draw_on_cpu)
      : context_(context), draw_on_cpu_(draw_on_cpu) {}
  WindowSet(const WindowSet&) = delete;
  WindowSet& operator=(const WindowSet&) = delete;

  // Opens a window for the record; its web view starts loading the record's
  // start address.
  void open(const WindowRecord& record);

  std::optional<CallingWindow> find(WebKitWebView* view) const;

 private:
  using Window = WindowState;

  Window& adopt(const std::string& label, GtkWindow* window, WebKitWebView* view,
                bool from_record);
  void forget(WebKitWebView* view);

  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer set);
  static void on_ready_to_show(WebKitWebView* view, gpointer set);
  static void on_close(WebKitWebView* view, gpointer window);
  static void on_title_changed(WebKitWebView* view, GParamSpec* property, gpointer window);
  static void on_window_destroyed(GtkWidget* widget, gpointer window);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer window);

  WebKitWebContext* context_;
  bool draw_on_cpu_;
  std::map<WebKitWebView*, std::unique_ptr<Window>> windows_;
  unsigned popups_opened_ = 0;
  bool ending_ = false;
};

}  // namespace pemtrix::platform::gtk
