# The compact guide rows alone (QtCore), shared by the guide reader and the database.
add_library(orvane_guide_rows STATIC
    ${CMAKE_CURRENT_LIST_DIR}/app_database_guide_rows.h ${CMAKE_CURRENT_LIST_DIR}/app_database_guide_rows.cpp)
target_include_directories(orvane_guide_rows PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_guide_rows PUBLIC orvane_models)
orvane_warnings(orvane_guide_rows)

add_library(orvane_database STATIC
    ${CMAKE_CURRENT_LIST_DIR}/app_database.h ${CMAKE_CURRENT_LIST_DIR}/app_database.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_database_job.h ${CMAKE_CURRENT_LIST_DIR}/app_database_reads.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_database_writes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_database_connection.h ${CMAKE_CURRENT_LIST_DIR}/app_database_connection.cpp)
target_include_directories(orvane_database PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(orvane_database PUBLIC orvane_models orvane_guide_rows orvane_platform SQLite::SQLite3 Qt6::Concurrent
    QCoro6::Core)
orvane_warnings(orvane_database)
target_link_libraries(orvane_storage INTERFACE orvane_database)
