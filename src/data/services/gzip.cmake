# Streaming gzip inflation shared by the playlist and guide readers.
add_library(orvane_gzip STATIC
    ${CMAKE_CURRENT_LIST_DIR}/gzip_inflater.h ${CMAKE_CURRENT_LIST_DIR}/gzip_inflater.cpp)
target_include_directories(orvane_gzip PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_gzip PUBLIC Qt6::Core PRIVATE ZLIB::ZLIB)
orvane_warnings(orvane_gzip)
