# CPack pre-build script for the ZIP: the staged installation becomes the application folder alone.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(app "${stage}/${CPACK_ORVANE_APP_DIR}")
if(NOT IS_DIRECTORY "${app}")
    message(FATAL_ERROR "The installation has no ${CPACK_ORVANE_APP_DIR}: nothing to put in the ZIP")
endif()
file(RENAME "${app}" "${stage}.app")
file(REMOVE_RECURSE "${stage}")
file(RENAME "${stage}.app" "${stage}")
