# OpenCV: lumesse_opencv (core and imgproc, for the library) and lumesse_opencv_files (adds the image
# files, for tests, tools, benchmarks and the example host). The example host, configured on its own,
# finds OpenCV through this file too.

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
