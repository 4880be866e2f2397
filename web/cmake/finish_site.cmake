# Puts the page's other files beside the built game in SITE (cmake -P): the web app
# manifest, the icons and the service worker, whose version is the hash of this build's
# page, game and data, so a new build replaces what a device stored.
#
#   cmake -DSITE=build/web/site -DWEB=web -P finish_site.cmake

cmake_minimum_required(VERSION 3.25)

foreach(var SITE WEB)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "finish_site.cmake: ${var} is not set")
  endif()
endforeach()

set(digest "")
foreach(file index.html index.js index.wasm index.data)
  file(SHA256 "${SITE}/${file}" one)
  string(APPEND digest "${one}")
endforeach()
string(SHA256 version "${digest}")
string(SUBSTRING "${version}" 0 16 WOMPY_SITE_VERSION)
configure_file("${WEB}/sw.js.in" "${SITE}/sw.js" @ONLY)
file(COPY "${WEB}/manifest.webmanifest" "${WEB}/icons/icon-192.png" "${WEB}/icons/icon-512.png" DESTINATION "${SITE}")
