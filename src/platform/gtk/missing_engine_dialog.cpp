/*
 * Shows a modal error dialog for the missing web engine and blocks until it is closed. The message
 * is built as Pango markup from the shared texts, with every piece escaped so the one link is the
 * only markup. Activating that link opens the download address with the desktop's handler while
 * the dialog keeps running.
 */
#include "platform/gtk/missing_engine_dialog.hpp"

#include <gtk/gtk.h>

#include <string>

#include "platform/missing_engine_message.hpp"

namespace pemtrix::platform::gtk {

namespace {

std::string escaped(std::string_view text) {
  // The length is passed, so the view need not end in a null byte; GLib allocates the result,
  // which is copied and then freed.
  gchar* escaped_text = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string result(escaped_text);
  g_free(escaped_text);
  return result;
}

std::string message_markup() {
  // The same escaped address serves as both the href and the visible text, so an ampersand in it
  // becomes &amp; in both places.
  const std::string link = escaped(settings::kWebView2DownloadAddress);
  return escaped(kMissingEngineFirst) + "\n\n" + escaped(kMissingEngineLinkLead) + "<a href=\"" +
         link + "\">" + link + "</a>\n\n" + escaped(kMissingEngineLast) + "\n";
}

// Opens the address itself and returns TRUE, so the label does nothing more
// and the dialog stays open.
gboolean open_link(GtkLabel* label, const gchar* uri, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(label));
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(GTK_WINDOW(toplevel), uri, gtk_get_current_event_time(), &error)) {
    g_warning("cannot open %s: %s", uri, error->message);
    g_error_free(error);
  }
  return TRUE;
}

}  // namespace

void show_missing_engine_dialog() {
  const std::string title(kMissingEngineTitle);
  GtkWidget* dialog = gtk_dialog_new_with_buttons(title.c_str(), nullptr, GTK_DIALOG_MODAL, "_OK",
                                                  GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 18);
  gtk_container_set_border_width(GTK_CONTAINER(row), 18);
  GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  GtkWidget* text = gtk_label_new(nullptr);
  // Set as markup rather than plain text, so the anchor becomes a clickable link whose activation
  // goes to open_link.
  gtk_label_set_markup(GTK_LABEL(text), message_markup().c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  g_signal_connect(text, "activate-link", G_CALLBACK(open_link), nullptr);
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

  gtk_widget_show_all(dialog);
  // The OK button, not the link, starts with the focus, so Enter means OK.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
  gtk_dialog_run(GTK_DIALOG(dialog));  // Escape answers GTK_RESPONSE_DELETE_EVENT
  // After the destroy, pending events are drained so the window leaves the screen before this
  // returns, even if no main loop runs afterwards.
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace pemtrix::platform::gtk
