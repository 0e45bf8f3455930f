/*
 * Turns a window record into its web view's engine settings, and derives a page-opened window's
 * record from its opener's, so both go through one set-up.
 */
#include "platform/win32/web_view_setup.hpp"

#include "core/settings.hpp"
#include "windows/utf16_text.hpp"

namespace pemtrix::platform::win32 {

WebViewSetup web_view_setup(const WindowRecord& record) {
  WebViewSetup setup;
  setup.request_filters = {windows::widen(settings::kHostAssetOrigin) + L"/*",
                           windows::widen(settings::kHostIpcOrigin) + L"/*"};
  setup.zoom_shortcuts = record.keyboard_zoom;
  // Unset means the record does not ask for them, and the engine would
  // otherwise offer them.
  setup.developer_tools = record.developer_tools.value_or(false);
  // The two drop settings are always opposite: native drops turn the engine's acceptance off and
  // the host's target on.
  setup.engine_takes_external_drops = !record.native_file_drop;
  setup.host_drop_target = record.native_file_drop;
  return setup;
}

WindowRecord page_opened_window_record(const WindowRecord& opener, unsigned number) {
  WindowRecord record = opener;
  record.label = "popup-" + std::to_string(number);
  record.create_at_start = false;
  record.start_address.clear();
  return record;
}

}  // namespace pemtrix::platform::win32
