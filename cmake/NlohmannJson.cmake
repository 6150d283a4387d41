# nlohmann/json (Debian's nlohmann-json3-dev, header-only) as the target
# vurn_json. The mingw build must not see /usr/include, whose glibc headers
# would shadow mingw's: it gets a folder holding only a link to the library.
if(NOT TARGET vurn_json)
  add_library(vurn_json INTERFACE)
  if(WIN32)
    set(json_include ${CMAKE_BINARY_DIR}/json-include)
    file(MAKE_DIRECTORY ${json_include})
    file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
    target_include_directories(vurn_json SYSTEM INTERFACE ${json_include})
  else()
    find_package(nlohmann_json 3 REQUIRED)
    target_link_libraries(vurn_json INTERFACE nlohmann_json::nlohmann_json)
  endif()
endif()
