# The app root and its managers.
target_sources(wompy_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/analytics_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/audio_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/core_components.cpp
  ${CMAKE_CURRENT_LIST_DIR}/event_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_data_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_config_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_content.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_phase_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/touch_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trigger_manager.cpp)
target_link_libraries(wompy_game PUBLIC wompy_app_data wompy_analytics)
