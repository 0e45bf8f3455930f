# The Win32 platform and the Windows host, pemtrix.exe. The web view needs
# the WebView2 SDK, which a Windows developer adds (see README); without it
# the host still builds and does everything up to the web view: the context,
# the runtime lookup and the missing-runtime dialog.
set(PEMTRIX_WEBVIEW2_SDK_DIR "" CACHE PATH
    "The unpacked Microsoft.Web.WebView2 package (holds build/native/include/WebView2.h)")
find_path(PEMTRIX_WEBVIEW2_INCLUDE_DIR WebView2.h
  PATHS ${PEMTRIX_WEBVIEW2_SDK_DIR}/build/native/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_library(PEMTRIX_WEBVIEW2_LOADER WebView2LoaderStatic
  PATHS ${PEMTRIX_WEBVIEW2_SDK_DIR}/build/native/x64 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
# The interface ids the header declares are defined in this library.
find_library(PEMTRIX_WEBVIEW2_GUIDS WebView2Guid
  PATHS ${PEMTRIX_WEBVIEW2_SDK_DIR}/build/native/x64 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

# What the web view needs but can be built and tested without the SDK.
set(PEMTRIX_WIN32_WINDOW_SOURCES
  src/platform/win32/drop_target.cpp
  src/platform/win32/hresult_text.cpp
  src/platform/win32/web_view_setup.cpp
  src/platform/win32/window_geometry.cpp)
set(PEMTRIX_WIN32_PLATFORM_SOURCES
  ${PEMTRIX_WIN32_WINDOW_SOURCES}
  src/platform/win32/missing_runtime_dialog.cpp
  src/platform/win32/webview2_runtime.cpp
  src/platform/win32/win32_application.cpp)
set(PEMTRIX_HAVE_WEBVIEW2 FALSE)
if(PEMTRIX_WEBVIEW2_INCLUDE_DIR AND PEMTRIX_WEBVIEW2_LOADER AND PEMTRIX_WEBVIEW2_GUIDS)
  set(PEMTRIX_HAVE_WEBVIEW2 TRUE)
endif()
if(PEMTRIX_HAVE_WEBVIEW2)
  message(STATUS "WebView2 SDK: ${PEMTRIX_WEBVIEW2_INCLUDE_DIR}; the host gets its web view")
  list(APPEND PEMTRIX_WIN32_PLATFORM_SOURCES src/platform/win32/webview2_window.cpp)
else()
  message(STATUS "No WebView2 SDK (PEMTRIX_WEBVIEW2_SDK_DIR): pemtrix.exe is built without its "
                 "web view and ends after the runtime check")
  list(APPEND PEMTRIX_WIN32_PLATFORM_SOURCES src/platform/win32/no_web_view.cpp)
endif()

add_library(pemtrix_platform_win32 STATIC ${PEMTRIX_WIN32_PLATFORM_SOURCES})
target_link_libraries(pemtrix_platform_win32 PUBLIC pemtrix_core comctl32 shell32 ole32 advapi32)
# Windows' wide-character API throughout, and nothing that windows.h can leave out.
target_compile_definitions(pemtrix_platform_win32 PUBLIC
  UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
if(PEMTRIX_HAVE_WEBVIEW2)
  target_include_directories(pemtrix_platform_win32 SYSTEM PRIVATE ${PEMTRIX_WEBVIEW2_INCLUDE_DIR})
  target_link_libraries(pemtrix_platform_win32 PUBLIC
    ${PEMTRIX_WEBVIEW2_LOADER} ${PEMTRIX_WEBVIEW2_GUIDS} shlwapi version)
endif()
pemtrix_warnings(pemtrix_platform_win32)
# The Windows headers' own macros (MAKEINTRESOURCE, FAILED, ...) are C casts,
# and COM objects are released through Release(), never deleted through their
# interface, so its interfaces have no virtual destructor by design.
target_compile_options(pemtrix_platform_win32 PRIVATE -Wno-old-style-cast -Wno-non-virtual-dtor)

# Version block, icon group 32512 and the Common-Controls 6 manifest, compiled
# with windres from the resource script.
set(PEMTRIX_WINDOWS_RESOURCES ${CMAKE_SOURCE_DIR}/src/windows/pemtrix.rc)
set_source_files_properties(${PEMTRIX_WINDOWS_RESOURCES} PROPERTIES
  INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}/src/windows;${CMAKE_SOURCE_DIR}/icons"
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/icons/icon.ico;${CMAKE_SOURCE_DIR}/src/windows/pemtrix.exe.manifest")

pemtrix_add_host(pemtrix ASSETS pemtrix_assets PLATFORM pemtrix_platform_win32)
# Everything in one file: no libstdc++, libgcc or winpthread DLL beside it.
target_link_options(pemtrix PRIVATE -static -s)

if(PEMTRIX_BUILD_TESTS)
  # The SDK-free units of the web window, under wine through CTest.
  add_executable(pemtrix_win32_tests tests/windows/win32_window_units_test.cpp)
  target_link_libraries(pemtrix_win32_tests PRIVATE pemtrix_platform_win32 GTest::gtest_main)
  pemtrix_warnings(pemtrix_win32_tests)
  target_compile_options(pemtrix_win32_tests PRIVATE -Wno-old-style-cast)
  add_test(NAME pemtrix_win32_tests COMMAND pemtrix_win32_tests)

  # The wine tests read the missing-runtime dialog's controls with it.
  add_executable(pemtrix-dialog-probe tests/windows/dialog_probe.cpp)
  target_include_directories(pemtrix-dialog-probe PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(pemtrix-dialog-probe PRIVATE UNICODE _UNICODE)
  target_link_options(pemtrix-dialog-probe PRIVATE -municode -static)
  pemtrix_warnings(pemtrix-dialog-probe)
endif()
