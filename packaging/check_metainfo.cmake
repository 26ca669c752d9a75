# appstreamcli's errors and warnings fail (pedantic notes pass), and the newest release is this version.
execute_process(COMMAND ${APPSTREAMCLI} validate --no-net --explain ${METAINFO}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate failed (${result})")
endif()
file(READ ${METAINFO} text)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${text}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "the newest release in the metainfo is '${CMAKE_MATCH_1}', the project is ${VERSION}")
endif()
