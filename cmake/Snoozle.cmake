# snoozle_library(NAME SOURCES ... LIBS ...): a static library of one top folder.
function(snoozle_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# snoozle_folder_library(NAME LIBS ...): a static library of every .cpp file of the calling folder
# and its subfolders.
function(snoozle_folder_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  snoozle_library(${name} SOURCES ${sources} LIBS ${ARG_LIBS})
endfunction()
