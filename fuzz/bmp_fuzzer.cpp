// The image library's BMP loaders: the input is the file, read as colour and as grey. A file that
// loads must hold the pixels its header promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Landmark_Tracker/image_process/bmp_files.h"
#include "fuzz/fuzz_support.h"

namespace {

void checkLoaded(int status, const caByteImage& image, int channels) {
  if (status == 0) {
    if (image.data != nullptr) __builtin_trap();
    return;
  }
  if (image.data == nullptr || image.channels != channels || image.width < 0 || image.height < 0)
    __builtin_trap();
  // Every promised byte is there to read (AddressSanitizer checks the reads).
  const size_t bytes = static_cast<size_t>(image.width) * image.height * image.channels;
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum += image.data[i];
  volatile unsigned sink = sum;
  (void)sink;
  std::free(image.data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace lumesse::fuzz;
  static const bool quiet = (silenceLogs(), true);
  (void)quiet;
  static std::string path = scratchFolder() + "input.bmp";

  writeFile(path, data, size);
  caByteImage colour{-7, -7, -7, nullptr};
  checkLoaded(LoadBmpFile_rgb_1(path.data(), &colour), colour, 3);
  caByteImage grey{-7, -7, -7, nullptr};
  checkLoaded(LoadBmpFile_gray_1(path.data(), &grey), grey, 1);
  return 0;
}
