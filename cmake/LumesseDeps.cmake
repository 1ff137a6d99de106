# Third-party packages: OpenCV (core, imgproc), Highway (header-only, static dispatch), and for the
# tests, tools and benchmarks GoogleTest, Google Benchmark and OpenCV's image files.

find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  add_library(lumesse_opencv INTERFACE)
  target_link_libraries(lumesse_opencv INTERFACE opencv_core opencv_imgproc)
else()
  find_path(LUMESSE_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
  find_library(LUMESSE_OPENCV_CORE opencv_core REQUIRED)
  find_library(LUMESSE_OPENCV_IMGPROC opencv_imgproc REQUIRED)
  add_library(lumesse_opencv INTERFACE)
  target_include_directories(lumesse_opencv SYSTEM INTERFACE ${LUMESSE_OPENCV_INCLUDE})
  target_link_libraries(lumesse_opencv INTERFACE ${LUMESSE_OPENCV_IMGPROC} ${LUMESSE_OPENCV_CORE})
endif()

# OpenCV's image files: only for tests, tools, benchmarks and the example host.
find_library(LUMESSE_OPENCV_IMGCODECS opencv_imgcodecs)
add_library(lumesse_opencv_files INTERFACE)
if(LUMESSE_OPENCV_IMGCODECS)
  target_link_libraries(lumesse_opencv_files INTERFACE ${LUMESSE_OPENCV_IMGCODECS} lumesse_opencv)
else()
  target_link_libraries(lumesse_opencv_files INTERFACE opencv_imgcodecs lumesse_opencv)
endif()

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
