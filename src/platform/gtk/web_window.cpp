#include "platform/gtk/web_window.hpp"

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
  adopt(record.label, GTK_WINDOW(window), view);

  gtk_widget_realize(window);
  gtk_widget_realize(GTK_WIDGET(view));
  if (record.native_file_drop) take_over_file_drops(window, GTK_WIDGET(view), record.label);
  if (record.visible) gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, record.start_address.c_str());
}

std::optional<CallingWindow> WindowSet::find(WebKitWebView* view) const {
  const auto entry = windows_.find(view);
  if (entry == windows_.end()) return std::nullopt;
  int width = 0;
  int height = 0;
  gtk_window_get_size(entry->second.window, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(entry->second.window));
  return CallingWindow{entry->second.label, static_cast<double>(width * scale),
                       static_cast<double>(height * scale)};
}

void WindowSet::adopt(const std::string& label, GtkWindow* window, WebKitWebView* view) {
  windows_[view] = {label, window};
  g_signal_connect(view, "create", G_CALLBACK(&WindowSet::on_create), this);
  g_signal_connect(view, "close", G_CALLBACK(&WindowSet::on_close), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(&WindowSet::on_load_changed), this);
  g_signal_connect(view, "load-failed", G_CALLBACK(&WindowSet::on_load_failed), this);
  g_object_set_data(G_OBJECT(window), "pemtrix-window-set", this);
  g_signal_connect(window, "destroy", G_CALLBACK(&WindowSet::on_window_destroyed), view);
}

void WindowSet::forget(WebKitWebView* view) {
  windows_.erase(view);
  if (windows_.empty()) gtk_main_quit();  // the last window is gone: so is the host
}

GtkWidget* WindowSet::on_create(WebKitWebView* view, WebKitNavigationAction*, gpointer self) {
  auto* set = static_cast<WindowSet*>(self);
  // A related view shares the opener's web process, so the page gets a
  // window object it can navigate.
  auto* popup = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(&WindowSet::on_ready_to_show), set);
  return GTK_WIDGET(popup);
}

void WindowSet::on_ready_to_show(WebKitWebView* popup, gpointer self) {
  auto* set = static_cast<WindowSet*>(self);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(popup), &geometry);
  gtk_window_set_default_size(GTK_WINDOW(window), geometry.width > 0 ? geometry.width : kPopupWidth,
                              geometry.height > 0 ? geometry.height : kPopupHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(popup));

  // The main window keeps its configured caption; a page's window shows
  // its page's title.
  g_signal_connect(popup, "notify::title", G_CALLBACK(&WindowSet::on_title_changed), window);

  const std::string label = "popup-" + std::to_string(++set->popups_opened_);
  set->adopt(label, GTK_WINDOW(window), popup);
  gtk_widget_realize(window);
  gtk_widget_realize(GTK_WIDGET(popup));
  take_over_file_drops(window, GTK_WIDGET(popup), label);
  gtk_widget_show_all(window);
  g_debug("window '%s' opened by a page", label.c_str());
}

void WindowSet::on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  gtk_window_set_title(GTK_WINDOW(window), title ? title : "");
}

void WindowSet::on_close(WebKitWebView* view, gpointer) {
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

void WindowSet::on_window_destroyed(GtkWidget* window, gpointer view) {
  auto* set = static_cast<WindowSet*>(g_object_get_data(G_OBJECT(window), "pemtrix-window-set"));
  set->forget(static_cast<WebKitWebView*>(view));
}

std::string WindowSet::label_of(WebKitWebView* view) const {
  const auto entry = windows_.find(view);
  return entry == windows_.end() ? "?" : entry->second.label;
}

// Load-finished comes after a failed load too; the flag tells them apart.
void WindowSet::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (g_object_steal_data(G_OBJECT(view), "pemtrix-load-failed")) return;
  g_debug("window '%s' finished loading %s", static_cast<WindowSet*>(self)->label_of(view).c_str(),
          webkit_web_view_get_uri(view));
}

gboolean WindowSet::on_load_failed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self) {
  g_object_set_data(G_OBJECT(view), "pemtrix-load-failed", GINT_TO_POINTER(1));
  g_debug("window '%s' could not load %s: %s", static_cast<WindowSet*>(self)->label_of(view).c_str(),
          uri, error->message);
  return FALSE;  // the engine shows its error page
}

}  // namespace pemtrix::platform::gtk
