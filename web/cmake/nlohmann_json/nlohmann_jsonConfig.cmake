# The JSON library for the web build: the system's header-only package, seen
# through the web prefix (web/deps.sh links it there) so that no native
# include folder reaches the wasm compiler.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${WOMPY_WEB_PREFIX}/include")
endif()
