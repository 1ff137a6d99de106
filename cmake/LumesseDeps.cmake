# Third-party packages: OpenCV (core, imgproc), Highway (header-only, static dispatch), and for the
# tests, tools and benchmarks GoogleTest, Google Benchmark and OpenCV's image files.

include(${CMAKE_CURRENT_LIST_DIR}/LumesseOpenCV.cmake)

find_package(hwy QUIET)
if(NOT TARGET hwy::hwy)
  find_path(LUMESSE_HWY_INCLUDE hwy/highway.h REQUIRED)
  add_library(hwy::hwy INTERFACE IMPORTED)
  target_include_directories(hwy::hwy SYSTEM INTERFACE ${LUMESSE_HWY_INCLUDE})
endif()
# Header-only use: static dispatch needs none of the library's run-time objects.
add_library(lumesse_hwy INTERFACE)
get_target_property(_hwy_inc hwy::hwy INTERFACE_INCLUDE_DIRECTORIES)
if(_hwy_inc)
  target_include_directories(lumesse_hwy SYSTEM INTERFACE ${_hwy_inc})
endif()

find_package(Threads REQUIRED)

if(LUMESSE_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(LUMESSE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
