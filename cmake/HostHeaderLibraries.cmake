# Header-only libraries of the build machine (Debian's CLI11 and nlohmann/json) for a
# cross build. Their headers are the same for every target, but the build machine's
# /usr/include must not be on a cross compiler's search path (its C library headers would
# be found first): the two folders are copied into the build tree instead.
set(snapmend_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(library CLI11 nlohmann_json)
  if(TARGET ${library}::${library})
    continue()
  endif()
  if(library STREQUAL CLI11)
    set(header CLI/CLI.hpp)
  else()
    set(header nlohmann/json.hpp)
  endif()
  find_path(${library}_HOST_INCLUDE ${header} PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ${library}_HOST_INCLUDE)
    message(FATAL_ERROR "${header} not found in /usr/include: install libcli11-dev and nlohmann-json3-dev")
  endif()
  get_filename_component(folder ${header} DIRECTORY)
  file(COPY ${${library}_HOST_INCLUDE}/${folder} DESTINATION ${snapmend_host_headers})
  add_library(${library}::${library} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${library}::${library} INTERFACE ${snapmend_host_headers})
endforeach()
