#pragma once

// The host's fixed settings. Each value has its one home here; everything
// else (window record, policy, server defaults) refers to these names.

#include <cstdint>
#include <string_view>

namespace pemtrix::settings {

// Where the workspace page is published; the main window opens it.
inline constexpr std::string_view kWorkspaceOrigin = "https://pemtrix.app";

// Reverse-domain name that identifies the application to the system.
inline constexpr std::string_view kApplicationIdentifier = "app.pemtrix.desktop";

// Plain-http origin on a reserved local name through which pages reach the
// host's command channel; the policy lets pages connect to it.
inline constexpr std::string_view kHostIpcOrigin = "http://ipc.localhost";

// The origin the host serves its embedded page under (custom scheme, http
// form). Only pages from exactly this origin count as local.
inline constexpr std::string_view kHostAssetOrigin = "http://pemtrix.localhost";

// The local workspace server: the page links to this address, so host, port
// and address must agree.
inline constexpr std::string_view kLocalDevServerHost = "127.0.0.1";
inline constexpr std::uint16_t kLocalDevServerPort = 4780;
inline constexpr std::string_view kLocalDevServerAddress = "http://127.0.0.1:4780/";

// Shown in the missing-runtime dialog.
inline constexpr std::string_view kWebView2DownloadAddress =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

}  // namespace pemtrix::settings
