/*
 * Keeps the host's windows in a map from web view to an owned WindowState and wires each view's
 * signals to static handlers that receive that state. open builds a configured window. A page's
 * window.open goes through on_create, which returns a related view, and then on_ready_to_show,
 * which wraps it in a window once the engine reports it ready. Destroying a window reaches forget
 * through the destroy signal. forget drops the record; when the configured window goes, or the set
 * becomes empty, it closes the rest and quits the GTK main loop once.
 */
#include "platform/gtk/web_window.hpp"

#include <vector>

#include "platform/gtk/native_drop.hpp"
#include "platform/gtk/window_options.hpp"

namespace pemtrix::platform::gtk {

namespace {

// What a window opened by a page gets when the page names no size.
constexpr int kPopupWidth = 800;
constexpr int kPopupHeight = 600;

}  // namespace

void WindowSet::open(const WindowRecord& record) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_window_options(GTK_WINDOW(window), record);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
  apply_view_options(view, record);
  if (draw_on_cpu_) {
    // Pages opened from this view share its settings, so this covers them too.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  adopt(record.label, GTK_WINDOW(window), view, true);

  // Both are realised before the drop takeover because WebKit installs its own drop target on
  // realise; doing it here also covers a window that starts hidden.
  gtk_widget_realize(window);
  gtk_widget_realize(GTK_WIDGET(view));
  if (record.native_file_drop) take_over_file_drops(*windows_.at(view));
  if (record.visible) gtk_widget_show_all(window);
  // Loading starts only after adopt, so the load signals already reach this window's record.
  webkit_web_view_load_uri(view, record.start_address.c_str());
}

std::optional<CallingWindow> WindowSet::find(WebKitWebView* view) const {
  const auto entry = windows_.find(view);
  if (entry == windows_.end()) return std::nullopt;
  const Window& found = *entry->second;
  int width = 0;
  int height = 0;
  gtk_window_get_size(found.window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(found.window));
  // GTK reports the logical size; multiplying by the scale factor gives physical pixels, so 800 by
  // 600 at scale 2 becomes 1600 by 1200.
  return CallingWindow{found.label, static_cast<double>(width * scale),
                       static_cast<double>(height * scale)};
}

WindowSet::Window& WindowSet::adopt(const std::string& label, GtkWindow* window,
                                    WebKitWebView* view, bool from_record) {
  auto& entry = windows_[view];
  // The handlers get the address of this heap record, which stays valid until forget erases it.
  entry.reset(new Window{this, label, window, view, from_record});
  Window* data = entry.get();
  g_signal_connect(view, "create", G_CALLBACK(&WindowSet::on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(&WindowSet::on_close), data);
  g_signal_connect(view, "load-changed", G_CALLBACK(&WindowSet::on_load_changed), data);
  g_signal_connect(view, "load-failed", G_CALLBACK(&WindowSet::on_load_failed), data);
  g_signal_connect(window, "destroy", G_CALLBACK(&WindowSet::on_window_destroyed), data);
  return *data;
}

void WindowSet::forget(WebKitWebView* view) {
  const auto entry = windows_.find(view);
  if (entry == windows_.end()) return;
  // The view may still signal while GTK takes it down; nothing may reach
  // the record freed below.
  g_signal_handlers_disconnect_by_data(view, entry->second.get());
  g_signal_handlers_disconnect_by_data(entry->second->window, entry->second.get());
  const bool closes_all = entry->second->from_record;
  windows_.erase(entry);

  if (closes_all && !ending_) {
    // The main window is gone: so are the windows its pages opened, and the host.
    ending_ = true;
    // The windows are copied out first because each destroy runs forget, which would otherwise
    // erase from windows_ during the walk. ending_ is already set, so those nested calls do not
    // quit again.
    std::vector<GtkWindow*> others;
    for (const auto& [other_view, other] : windows_) others.push_back(other->window);
    for (GtkWindow* other : others) gtk_widget_destroy(GTK_WIDGET(other));
    gtk_main_quit();
  } else if (windows_.empty() && !ending_) {
    ending_ = true;
    gtk_main_quit();
  }
}

GtkWidget* WindowSet::on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer set) {
  // A related view shares the opener's web process, so the page gets a
  // window object it can navigate.
  auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  // Only the ready signal is wired here; the set adopts the popup when it is about to be shown.
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(&WindowSet::on_ready_to_show), set);
  return GTK_WIDGET(popup);
}

void WindowSet::on_ready_to_show(WebKitWebView* popup, gpointer data) {
  auto* set = static_cast<WindowSet*>(data);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
  // A page that names no size, which is reported as zero, gets 800 by 600.
  gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : kPopupWidth,
                              geometry.height > 0 ? geometry.height : kPopupHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));

  // Popups are numbered in opening order starting from one: popup-1, popup-2, and so on.
  const std::string label = "popup-" + std::to_string(++set->popups_opened_);
  Window& adopted = set->adopt(label, GTK_WINDOW(window), popup, false);
  // The main window keeps its configured caption; a page's window shows
  // its page's title.
  g_signal_connect(popup, "notify::title", G_CALLBACK(&WindowSet::on_title_changed), &adopted);
  gtk_widget_realize(window);
  gtk_widget_realize(GTK_WIDGET(popup));
  take_over_file_drops(adopted);
  gtk_widget_show_all(window);
  g_debug("window '%s' opened by a page", label.c_str());
}

void WindowSet::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(static_cast<Window*>(data)->window, title ? title : "");
}

void WindowSet::on_close(WebKitWebView*, gpointer data) {
  // A page's window.close destroys the GtkWindow; the destroy signal then runs forget.
  gtk_widget_destroy(GTK_WIDGET(static_cast<Window*>(data)->window));
}

void WindowSet::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->set->forget(window->view);
}

void WindowSet::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<Window*>(data);
  // A failed load is still followed by load-finished; the flag skips that one event and is reset
  // for the next load.
  if (window->load_failed) {
    window->load_failed = false;
    return;
  }
  g_debug("window '%s' finished loading %s", window->label.c_str(), webkit_web_view_get_uri(view));
}

gboolean WindowSet::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer data) {
  auto* window = static_cast<Window*>(data);
  window->load_failed = true;
  g_debug("window '%s' could not load %s: %s", window->label.c_str(), uri, error->message);
  return FALSE;  // the engine shows its error page
}

}  // namespace pemtrix::platform::gtk
