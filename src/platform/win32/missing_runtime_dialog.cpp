#include "platform/win32/missing_runtime_dialog.hpp"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "platform/missing_engine_message.hpp"
#include "windows/utf16_text.hpp"

namespace pemtrix::platform::win32 {

namespace {

// The link's address comes back in lparam. Opening it ourselves and
// answering S_OK keeps the dialog open.
HRESULT CALLBACK on_dialog_event(HWND, UINT event, WPARAM, LPARAM lparam, LONG_PTR) {
  if (event == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lparam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  return S_OK;
}

}  // namespace

std::wstring missing_runtime_dialog_text() {
  const std::wstring link = windows::widen(settings::kWebView2DownloadAddress);
  return windows::widen(kMissingEngineFirst) + L"\n\n" + windows::widen(kMissingEngineLinkLead) + L"<a href=\"" + link +
         L"\">" + link + L"</a>\n\n" + windows::widen(kMissingEngineLast) + L"\n";
}

void show_missing_runtime_dialog() {
  const std::wstring title = windows::widen(kMissingEngineTitle);
  const std::wstring text = missing_runtime_dialog_text();

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  // Escape closes it on Windows; wine's task dialog ignores the flag.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = title.c_str();
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_dialog_event;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace pemtrix::platform::win32
