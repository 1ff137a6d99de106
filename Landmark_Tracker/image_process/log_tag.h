// The tag under which the image library logs.
#pragma once

namespace lumesse {
inline constexpr char kImageProcessTag[] = "KRVFaceEngine_krvImageProcess";
}  // namespace lumesse
