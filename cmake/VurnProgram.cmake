# vurn_program(target "description"): --version through vurn_version, and on
# Windows a version resource (shown in Explorer's Properties) and the icon.
set(VURN_ICON_FILE ${PROJECT_SOURCE_DIR}/packaging/icons/flashvurn480.ico)

# Who holds the rights, and since when, are written once: in the Debian
# package's copyright file, as "Copyright: YEARS HOLDER".
# The Windows programs name the holder as their company and copy the line.
set(_copyright_file ${PROJECT_SOURCE_DIR}/packaging/debian/copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_copyright_file})
file(STRINGS ${_copyright_file} _copyright REGEX "^Copyright: " LIMIT_COUNT 1)
if(NOT _copyright MATCHES "^Copyright: ([0-9][0-9-]*) (.+)$")
  message(FATAL_ERROR "${_copyright_file}: no line \"Copyright: YEARS HOLDER\"")
endif()
set(VURN_COPYRIGHT_HOLDER "${CMAKE_MATCH_2}")
set(VURN_COPYRIGHT_TEXT "Copyright (C) ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")

function(vurn_program target description)
  target_link_libraries(${target} PRIVATE vurn_version)
  if(WIN32)
    get_target_property(_name ${target} OUTPUT_NAME)
    if(NOT _name)
      set(_name ${target})
    endif()
    set(VURN_RC_DESCRIPTION "${description}")
    set(VURN_RC_FILE_NAME "${_name}.exe")
    set(VURN_RC_ICON "${VURN_ICON_FILE}")
    set(VURN_RC_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    set(VURN_RC_VERSION "${PROJECT_VERSION}")
    set(VURN_RC_COMPANY "${VURN_COPYRIGHT_HOLDER}")
    set(VURN_RC_COPYRIGHT "${VURN_COPYRIGHT_TEXT}")
    set(_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/version/program.rc.in ${_rc} @ONLY)
    target_sources(${target} PRIVATE ${_rc})
    set_property(SOURCE ${_rc} APPEND PROPERTY OBJECT_DEPENDS ${VURN_ICON_FILE})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/version)
  endif()
endfunction()
