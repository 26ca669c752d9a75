add_library(orvane_catalog_sync STATIC
    ${CMAKE_CURRENT_LIST_DIR}/catalog_sync_service.h ${CMAKE_CURRENT_LIST_DIR}/catalog_sync_service.cpp)
target_link_libraries(orvane_catalog_sync PUBLIC orvane_xtream orvane_m3u orvane_storage QCoro6::Core)
orvane_warnings(orvane_catalog_sync)
target_link_libraries(orvane_services INTERFACE orvane_catalog_sync)
if(ORVANE_FUZZ)
    # clang 14 cannot emit coroutines with both coverage and ASan/UBSan; the fuzzers never run these.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/catalog_sync_service.cpp
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
