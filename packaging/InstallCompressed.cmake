# Run by `cmake --install` and when CPack stages the Debian package: compresses a file as Debian compresses
# documentation (gzip -9n: neither the file's name nor its date goes inside, so the same text always gives
# the same bytes) and installs it with ".gz" added to its name. The install rule sets
# AMBERTROVE_COMPRESSED_SOURCE, AMBERTROVE_COMPRESSED_STAGING and AMBERTROVE_COMPRESSED_DESTINATION
# (relative to the prefix, or absolute).
if(NOT IS_ABSOLUTE "${AMBERTROVE_COMPRESSED_DESTINATION}")
  set(AMBERTROVE_COMPRESSED_DESTINATION "${CMAKE_INSTALL_PREFIX}/${AMBERTROVE_COMPRESSED_DESTINATION}")
endif()
get_filename_component(name "${AMBERTROVE_COMPRESSED_SOURCE}" NAME)
file(MAKE_DIRECTORY "${AMBERTROVE_COMPRESSED_STAGING}")
set(compressed "${AMBERTROVE_COMPRESSED_STAGING}/${name}.gz")
execute_process(COMMAND gzip -9n --stdout "${AMBERTROVE_COMPRESSED_SOURCE}" OUTPUT_FILE "${compressed}"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${AMBERTROVE_COMPRESSED_SOURCE} (${result}): ${errors}")
endif()
file(INSTALL DESTINATION "${AMBERTROVE_COMPRESSED_DESTINATION}" TYPE FILE FILES "${compressed}"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
