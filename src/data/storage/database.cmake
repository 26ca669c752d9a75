add_library(orvane_database STATIC
    ${CMAKE_CURRENT_LIST_DIR}/app_database.h ${CMAKE_CURRENT_LIST_DIR}/app_database.cpp
    ${CMAKE_CURRENT_LIST_DIR}/storage_error.h
    ${CMAKE_CURRENT_LIST_DIR}/app_database_job.h ${CMAKE_CURRENT_LIST_DIR}/app_database_reads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_database_writes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_feed.h ${CMAKE_CURRENT_LIST_DIR}/catalog_feed.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_database_connection.h ${CMAKE_CURRENT_LIST_DIR}/app_database_connection.cpp)
target_include_directories(orvane_database PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(orvane_database PUBLIC orvane_models orvane_platform SQLite::SQLite3 Qt6::Concurrent
    QCoro6::Core)
orvane_warnings(orvane_database)
target_link_libraries(orvane_storage INTERFACE orvane_database)
