# What `cmake --install` puts where, and the .deb that CPack makes of it
# (cpack --config build/default/CPackConfig.cmake). The executable finds its
# content under share/wompy beside its bin folder.
include(GNUInstallDirs)

install(TARGETS wompy RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# Only what the game loads: install_content.cmake picks it at install time from the scene order.
install(CODE "set(WOMPY_CONTENT_SOURCE \"${CMAKE_SOURCE_DIR}/content\")
set(WOMPY_CONTENT_DESTINATION \"${CMAKE_INSTALL_DATADIR}/wompy/content\")")
install(SCRIPT "${CMAKE_SOURCE_DIR}/packaging/install_content.cmake")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/wompy.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
foreach(size 192 256 512)
  install(FILES "${CMAKE_SOURCE_DIR}/web/icons/icon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME wompy.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wompy)
set(CPACK_PACKAGE_VENDOR "wompy")
set(CPACK_PACKAGE_CONTACT "wompy developers <wompy@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Touch-screen puzzle game of tiny levels with a talking pixel face")
set(CPACK_PACKAGE_DESCRIPTION "Dozens of tiny levels on a 16 x 16 pixel ground; Wompy, a small being made of pixels, comments, teases and hints in typed text. The mouse stands in for a finger.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the executable links, as the system's packages name them
# (dpkg-shlibdeps adds these to the list below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# And what it opens at run time, which no link records: libcurl (opened when the
# analytics first send), the sound mixer (opened when a window plays sound, with
# its decoders), and the GL ES drivers SDL's EGL finds (the software one among
# them, for machines without a GPU driver).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libsdl2-mixer-2.0-0 (>= 2.0.4), libgl1-mesa-dri")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A cross build names the processor it was built for, not the one that packed it.
if(WOMPY_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${WOMPY_DEB_ARCHITECTURE}")
endif()
set(CPACK_STRIP_FILES ON)
# The package and CPack's staging folder go in the build folder, wherever cpack is run from.
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
include(CPack)
