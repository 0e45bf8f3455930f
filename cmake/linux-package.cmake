# What the Debian package of the desktop host installs (make package runs
# scripts/make-deb.sh, which installs this component into a staging root):
# the release host, its desktop entry, AppStream metainfo and hicolor icons.
# Every name is the application identifier, so desktop, metainfo and icon
# agree with the window's WM_CLASS (the host sets it as its program name).
set(PEMTRIX_APP_ID app.pemtrix.desktop)

install(TARGETS pemtrix RUNTIME DESTINATION bin COMPONENT desktop)
install(FILES ${CMAKE_SOURCE_DIR}/src/linux/${PEMTRIX_APP_ID}
  DESTINATION share/applications COMPONENT desktop)

# The release's version and date in the metainfo. string(TIMESTAMP) honours
# SOURCE_DATE_EPOCH, so a reproducible build can fix the date.
string(TIMESTAMP PEMTRIX_RELEASE_DATE "%Y-%m-%d" UTC)
set(RELEASE_DATE ${PEMTRIX_RELEASE_DATE})
configure_file(${CMAKE_SOURCE_DIR}/src/linux/${PEMTRIX_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/generated/${PEMTRIX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/${PEMTRIX_APP_ID}.metainfo.xml
  DESTINATION share/metainfo COMPONENT desktop)

# icons/ holds the sizes the Windows build needs too; the double-density
# 128 is a plain 256 for the hicolor theme.
foreach(icon IN ITEMS "32x32.png:32x32" "128x128.png:128x128" "128x128@2x.png:256x256")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file}
    DESTINATION share/icons/hicolor/${size}/apps RENAME ${PEMTRIX_APP_ID}.png COMPONENT desktop)
endforeach()

# What scripts/make-deb.sh needs to know of this build, in one file. With the
# web-process sandbox on, the engine starts its web processes under
# bubblewrap, so the package depends on it exactly when the platform the
# release host links is compiled with the sandbox switch on.
set(PEMTRIX_PACKAGE_SANDBOX 0)
get_target_property(host_libraries pemtrix LINK_LIBRARIES)
foreach(library IN LISTS host_libraries)
  if(TARGET ${library})
    get_target_property(definitions ${library} COMPILE_DEFINITIONS)
    if("PEMTRIX_WEB_PROCESS_SANDBOX=1" IN_LIST definitions)
      set(PEMTRIX_PACKAGE_SANDBOX 1)
    endif()
  endif()
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/package.env CONTENT
"PEMTRIX_VERSION=${PROJECT_VERSION}
PEMTRIX_WEB_PROCESS_SANDBOX=@PEMTRIX_PACKAGE_SANDBOX@
" @ONLY)
