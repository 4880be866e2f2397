# Packs the content the web demo loads, and nothing else, into OUT (cmake -P):
#
#   cmake -DSOURCE=content -DOUT=build/web/pack/content -DOGGENC=/usr/bin/oggenc -P pack_content.cmake
#
# Left out: the scenes that the scene order does not name (the engine demo and the test
# scenes) and the authors' README files. Sounds are Ogg Vorbis, a tenth of their WAV size:
# each keeps its file name, because the game looks clips up by name and SDL_mixer tells the
# format from the bytes, not from the name.

cmake_minimum_required(VERSION 3.25)

foreach(var SOURCE OUT OGGENC)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack_content.cmake: ${var} is not set")
  endif()
endforeach()

file(READ "${SOURCE}/scene-flows.json" flows_json)
string(JSON flow_count LENGTH "${flows_json}" SceneFlows)
set(scenes "")
math(EXPR last "${flow_count} - 1")
foreach(i RANGE ${last})
  string(JSON scene GET "${flows_json}" SceneFlows ${i} Scene)
  list(APPEND scenes "${scene}")
endforeach()

file(REMOVE_RECURSE "${OUT}")
file(GLOB_RECURSE files RELATIVE "${SOURCE}" "${SOURCE}/*")
set(packed 0)
foreach(rel IN LISTS files)
  get_filename_component(name "${rel}" NAME)
  get_filename_component(dir "${rel}" DIRECTORY)
  get_filename_component(stem "${rel}" NAME_WE)
  if(name MATCHES "^README")
    continue()
  endif()
  if(dir STREQUAL "scenes" AND NOT stem IN_LIST scenes)
    continue()
  endif()
  file(MAKE_DIRECTORY "${OUT}/${dir}")
  if(dir STREQUAL "sounds" AND name MATCHES "\\.wav$")
    # Quality 1 (about 80 kbit/s for this music): the effects are short and bright, the
    # music soft; both sound as they do from the WAV on a phone's speaker.
    execute_process(COMMAND "${OGGENC}" --quiet --quality=1 --output=${OUT}/${rel} "${SOURCE}/${rel}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "pack_content.cmake: cannot encode ${rel}")
    endif()
  else()
    file(COPY "${SOURCE}/${rel}" DESTINATION "${OUT}/${dir}")
  endif()
  math(EXPR packed "${packed} + 1")
endforeach()
message(STATUS "wompy: packed ${packed} content files into ${OUT}")
