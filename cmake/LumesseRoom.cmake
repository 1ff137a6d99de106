# Each room of the library is a static archive of position-independent objects; the shared
# library is all of them together. Unit tests link the rooms they need, so that a room can be
# built and tested on its own.

define_property(GLOBAL PROPERTY LUMESSE_ROOM_TARGETS BRIEF_DOCS "rooms" FULL_DOCS "rooms of liblumesse")

# lumesse_room(<name> SOURCES ... [DEPS ...])
function(lumesse_room name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumesse_${name} STATIC ${ARG_SOURCES})
  target_include_directories(lumesse_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(lumesse_${name} PUBLIC ${ARG_DEPS})
  target_compile_definitions(lumesse_${name} PRIVATE LUMESSE_BUILDING)
  set_property(GLOBAL APPEND PROPERTY LUMESSE_ROOM_TARGETS lumesse_${name})
endfunction()

function(lumesse_assemble_shared_library)
  get_property(rooms GLOBAL PROPERTY LUMESSE_ROOM_TARGETS)
  # The library has no source of its own: it is the rooms' objects together.
  set(anchor ${PROJECT_BINARY_DIR}/lumesse_shared.cpp)
  file(WRITE ${anchor} "// liblumesse: the objects of its rooms, linked whole.\n")
  add_library(lumesse SHARED ${anchor})
  target_include_directories(lumesse PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/api>
                                            $<INSTALL_INTERFACE:include>)
  # Every object of every room, once, whatever the rooms' dependencies on each other; linking the
  # rooms as well brings their usage requirements.
  foreach(room IN LISTS rooms)
    target_sources(lumesse PRIVATE $<TARGET_OBJECTS:${room}>)
  endforeach()
  target_link_libraries(lumesse PRIVATE ${rooms})
  target_link_libraries(lumesse PRIVATE lumesse_opencv Threads::Threads)
  # Every reference resolved at link time; but clang leaves a sanitizer's runtime to the program
  # that loads the library.
  if(NOT (LUMESSE_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(lumesse PRIVATE -Wl,--no-undefined)
  endif()
  # What the library exports is what LUMESSE_EXPORT marks; the script takes back the standard
  # library's instantiations, which its headers leave visible.
  set(exports ${PROJECT_SOURCE_DIR}/cmake/liblumesse.map)
  target_link_options(lumesse PRIVATE -Wl,--version-script=${exports})
  set_property(TARGET lumesse APPEND PROPERTY LINK_DEPENDS ${exports})
  set_target_properties(lumesse PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
                                           VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()

# lumesse_test(<name> SOURCES ... [DEPS ...] [LABELS <label>]): a GoogleTest binary registered with
# CTest. Its tests carry the label (`ctest -L tsan` picks those meant for ThreadSanitizer), and the
# target lumesse_tests_<label> builds every test binary of that label.
function(lumesse_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE LUMESSE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(properties ENVIRONMENT "LUMESSE_MODEL_ROOT=${PROJECT_SOURCE_DIR}/models")
  list(LENGTH ARG_LABELS label_count)
  if(label_count GREATER 1)
    # Test discovery cannot hand a list on as a test property.
    message(FATAL_ERROR "lumesse_test(${name}): one label per test binary")
  elseif(label_count EQUAL 1)
    list(APPEND properties LABELS ${ARG_LABELS})
  endif()
  include(GoogleTest)
  # Under an emulator or a sanitizer, listing the tests of a large binary takes a while.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
  foreach(label IN LISTS ARG_LABELS)
    if(NOT TARGET lumesse_tests_${label})
      add_custom_target(lumesse_tests_${label})
    endif()
    add_dependencies(lumesse_tests_${label} ${name})
  endforeach()
endfunction()
