add_library(wompy_app_data STATIC
  ${CMAKE_CURRENT_LIST_DIR}/app_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_data_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_data_writer.cpp)
target_include_directories(wompy_app_data PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(wompy_app_data PUBLIC wompy_nrbf PRIVATE wompy_warnings)
