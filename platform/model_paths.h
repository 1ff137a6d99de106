// Where the trained model files live. On a device these are the two fixed system folders; on other
// hosts LUMESSE_MODEL_ROOT names the folder that holds fd/ and ld/; without it an installed library
// uses its share folder (<prefix>/share/lumesse), and a library used from its build the project's
// models/.
#pragma once

#include <string>

namespace lumesse::platform {

// Each folder name ends with a slash, so that a file name can be appended directly.
std::string faceDetectorModelDir();
std::string landmarkModelDir();

}  // namespace lumesse::platform
