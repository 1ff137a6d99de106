// A small host of the library: retouches photographs as stills, or runs a series of images as
// preview frames and draws the faces it reports.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Lumesse.h"
#include "tools/nv21/nv21_image.h"

namespace {

using lumesse::nv21::fromBgr;
using lumesse::nv21::toBgr;

// The defaults and ranges here are plain text. They repeat the initial values in Options and the
// bounds in the table of parseArgs, so a change to either has to be made here too.
const char kUsage[] =
    "usage: lumesse_example [options] PHOTO [PHOTO...]\n"
    "\n"
    "Retouches one photograph as a still and writes NAME_result.png and NAME_before_after.png.\n"
    "Given several photographs (or --preview), runs them as preview frames at the size of the\n"
    "first one and writes NAME_preview.png with the reported face boxes and points drawn.\n"
    "\n"
    "options:\n"
    "  --smooth N       skin smoothing level 0..8 (default 6)\n"
    "  --bright N       brightening and eye contrast level 0..8, stills only (default 4)\n"
    "  --eye N          eye enlargement level 0..8 (default 4)\n"
    "  --slim N         face slimming level 0..8 (default 4)\n"
    "  --colour N       skin colour level 0..8 (default 3)\n"
    "  --orientation O  where the tops of the faces point: 0 left, 1 up, 2 right, 3 down (default 1)\n"
    "  --mirror         stills are mirrored against the preview (front camera)\n"
    "  --preview        run the photographs as preview frames even when there is only one\n"
    "  --frames N       preview frames per photograph, 1..1000 (default 8)\n"
    "  --out DIR        folder for the pictures (default: the current folder)\n"
    "  --help           this text\n"
    "\n"
    "exit status: 0 done; 2 a bad option, level, photograph or folder; 3 the library could not be\n"
    "set up or refused the photograph, or a picture could not be written.\n";

// The frame sizes the library serves.
const char kSizeLimits[] = "sides of at most 65535 pixels and at most 536870911 pixels in all";

struct Options {
  int levels[5] = {6, 4, 4, 4, 3};  // in BeautyProperty order
  int orientation = 1;
  bool mirror = false;
  bool preview = false;
  int frames = 8;
  std::string out = ".";
  std::vector<std::string> photos;
};

// Accepts text only when the whole of it is a decimal number within lo..hi. "12x" fails because
// end stops at the x, and "" fails because end never moves. On failure value is left as it was.
bool parseInt(const char* text, int lo, int hi, int& value) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
  // make a good number look bad.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
  value = static_cast<int>(v);
  return true;
}

// Returns 0 to go on, 1 after --help, 2 for a bad command line.
int parseArgs(int argc, char** argv, Options& o) {
  // Each row points into o, so a match writes straight into the option and a repeated option keeps
  // its last value.
  struct Numeric {
    const char* name;
    int* value;
    int lo, hi;
  };
  const Numeric numeric[] = {{"--smooth", &o.levels[BEAUTY_SKIN_SMOOTHING], 0, 8},
                             {"--bright", &o.levels[BEAUTY_SKIN_BRIGHTENING], 0, 8},
                             {"--eye", &o.levels[BEAUTY_EYE_ENLARGEMENT], 0, 8},
                             {"--slim", &o.levels[BEAUTY_FACE_SLIMMING], 0, 8},
                             {"--colour", &o.levels[BEAUTY_SKIN_COLOR], 0, 8},
                             {"--orientation", &o.orientation, 0, 3},
                             {"--frames", &o.frames, 1, 1000}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 1;
    }
    if (arg == "--mirror") {
      o.mirror = true;
      continue;
    }
    if (arg == "--preview") {
      o.preview = true;
      continue;
    }
    if (arg == "--out") {
      // The step onto the value comes before it is read: argv[argc] is null and cannot become a
      // string. Whatever follows is taken as the folder, even if it looks like an option.
      if (++i == argc) {
        std::fprintf(stderr, "lumesse_example: --out needs a folder\n");
        return 2;
      }
      o.out = argv[i];
      continue;
    }
    bool matched = false;
    for (const Numeric& n : numeric) {
      if (arg != n.name) continue;
      matched = true;
      // At the end of the line the first test stops parseInt from running, and the message shows
      // an empty value. For "--smooth 9" the bounds 0..8 reject the 9, and the level is not
      // changed.
      if (++i == argc || !parseInt(argv[i], n.lo, n.hi, *n.value)) {
        std::fprintf(stderr, "lumesse_example: %s needs a whole number from %d to %d, not '%s'\n", n.name,
                     n.lo, n.hi, i < argc ? argv[i] : "");
        return 2;
      }
    }
    // The continue inside the table loop only moves to the next row, so the flag is what carries a
    // match out to the next argument.
    if (matched) continue;
    // A lone "-" is taken as a photograph. One whose name begins with a dash has to be given with
    // a folder, as in "./-a.png".
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "lumesse_example: unknown option '%s' (see --help)\n", arg.c_str());
      return 2;
    }
    o.photos.push_back(arg);
  }
  if (o.photos.empty()) {
    std::fprintf(stderr, "lumesse_example: no photograph given (see --help)\n");
    return 2;
  }
  return 0;
}

// Reads a photograph, or says why it cannot be used.
bool readPhoto(const std::string& path, cv::Mat& bgr) {
  // The error-code forms: a name too long or a loop of links is reported, not thrown.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (ec)
      std::fprintf(stderr, "lumesse_example: '%s' cannot be read: %s\n", path.c_str(), ec.message().c_str());
    else
      std::fprintf(stderr, "lumesse_example: '%s' is not a file\n", path.c_str());
    return false;
  }
  try {
    bgr = cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    // OpenCV throws for a header that promises more pixels than it decodes.
    std::fprintf(stderr, "lumesse_example: '%s' cannot be decoded (%s)\n", path.c_str(), e.err.c_str());
    return false;
  }
  if (bgr.empty()) {
    std::fprintf(stderr, "lumesse_example: '%s' is not an image that can be read\n", path.c_str());
    return false;
  }
  // Odd sides are cut down to even ones later, so a side of 1 would become 0.
  if (bgr.cols < 2 || bgr.rows < 2) {
    std::fprintf(stderr, "lumesse_example: '%s' is %d x %d pixels; at least 2 x 2 are needed\n", path.c_str(),
                 bgr.cols, bgr.rows);
    return false;
  }
  return true;
}

// Keeps only the stem of the photograph: "in/a.jpg" with the folder "out" gives
// "out/a_result.png". Photographs run together need different stems to get a picture each.
std::string outputPath(const Options& o, const std::string& photo, const char* suffix) {
  return (std::filesystem::path(o.out) / (std::filesystem::path(photo).stem().string() + suffix)).string();
}

// imwrite picks the format from the extension in path. An exception from it is not caught here but
// in main, which then exits with 3.
bool write(const std::string& path, const cv::Mat& image) {
  if (cv::imwrite(path, image)) {
    std::printf("wrote %s\n", path.c_str());
    return true;
  }
  std::fprintf(stderr, "lumesse_example: cannot write '%s'\n", path.c_str());
  return false;
}

// The loop casts 0..4 to BeautyProperty, while parseArgs indexes levels by the enumerators, so the
// five effects must keep those numbers.
void applyLevels(Lumesse& lumesse, const Options& o) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), o.levels[p]);
  lumesse.setProperty(CAMERA_MIRROR, o.mirror ? 1 : 0);
}

// The library works on frame in place: the buffer passed to runCapture is the one converted back
// for the result.
int runStill(Lumesse& lumesse, const Options& o, const cv::Mat& before) {
  // The library's effects need even sides: an odd last column or row is left out.
  lumesse::nv21::Frame frame = fromBgr(before);
  if (!lumesse.setCapture(frame.width, frame.height, o.orientation)) {
    std::fprintf(stderr, "lumesse_example: the library refuses a still of %d x %d (it takes %s)\n",
                 frame.width, frame.height, kSizeLimits);
    return 3;
  }
  applyLevels(lumesse, o);
  if (!lumesse.runCapture(frame.data())) {
    std::fprintf(stderr, "lumesse_example: the still could not be processed\n");
    return 3;
  }
  const cv::Mat after = toBgr(frame);
  cv::Mat pair;
  // hconcat needs equal heights, so the photograph is cropped to the frame: 101 x 75 is cut to 100
  // x 74, and the pair is 200 x 74.
  cv::hconcat(before(cv::Rect(0, 0, frame.width, frame.height)), after, pair);
  if (!write(outputPath(o, o.photos[0], "_result.png"), after)) return 3;
  if (!write(outputPath(o, o.photos[0], "_before_after.png"), pair)) return 3;
  return 0;
}

// Draws the reported coordinates unscaled, so image must have the preview size, and the call must
// follow the runPreview whose faces are wanted.
void drawFaces(Lumesse& lumesse, cv::Mat& image) {
  const int count = lumesse.getPreviewFaceCount();
  for (int i = 0; i < count; ++i) {
    int left = 0, top = 0, right = 0, bottom = 0;
    lumesse.getPreviewFacePosition(i, left, top, right, bottom);
    cv::rectangle(image, cv::Point(left, top), cv::Point(right, bottom), cv::Scalar(0, 255, 0), 2);
    int xs[25], ys[25];
    lumesse.getPreviewFaceLandmark(i, xs, ys);
    for (int k = 0; k < 25; ++k) cv::circle(image, cv::Point(xs[k], ys[k]), 3, cv::Scalar(0, 0, 255), -1);
  }
}

// photos and o.photos run in step: entry i of one is the decoded picture of the path at i in the
// other.
int runPreview(Lumesse& lumesse, const Options& o, const std::vector<cv::Mat>& photos) {
  const cv::Mat& first = photos[0];
  // Clearing the lowest bit rounds down to even: 641 becomes 640. The first photograph is then
  // resized as well, and others are stretched to this size whatever their proportions.
  const int width = first.cols & ~1, height = first.rows & ~1;
  if (!lumesse.setPreview(width, height)) {
    std::fprintf(stderr,
                 "lumesse_example: the library refuses preview frames of %d x %d (it takes %s, and needs "
                 "the tracker's model files)\n",
                 width, height, kSizeLimits);
    return 3;
  }
  applyLevels(lumesse, o);
  for (size_t i = 0; i < photos.size(); ++i) {
    const std::string& photo = o.photos[i];
    // This copy shares its pixels with photos[i]. A resize to another size allocates new ones, so
    // the stored photograph stays as it was read.
    cv::Mat bgr = photos[i];
    if (bgr.cols != width || bgr.rows != height)
      cv::resize(bgr, bgr, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    lumesse::nv21::Frame frame;
    for (int f = 0; f < o.frames; ++f) {
      // Converted afresh for each pass, because runPreview changes the frame and the effects would
      // otherwise pile up. Only the last pass is saved; parseArgs guarantees at least one.
      frame = fromBgr(bgr);
      if (!lumesse.runPreview(frame.data())) {
        std::fprintf(stderr, "lumesse_example: preview frame of '%s' could not be processed\n",
                     photo.c_str());
        return 3;
      }
    }
    cv::Mat shown = toBgr(frame);
    drawFaces(lumesse, shown);
    std::printf("%s: %d face(s)\n", photo.c_str(), lumesse.getPreviewFaceCount());
    if (!write(outputPath(o, photo, "_preview.png"), shown)) return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const int parsed = parseArgs(argc, argv, o);
  if (parsed != 0) return parsed == 1 ? 0 : 2;
  std::error_code ec;
  std::filesystem::create_directories(o.out, ec);
  // Kept apart from ec, since the check below would overwrite the reason the folder could not be
  // made.
  std::error_code found;
  if (!std::filesystem::is_directory(o.out, found)) {
    const std::error_code& why = ec ? ec : found;
    std::fprintf(stderr, "lumesse_example: cannot make the folder '%s'%s%s\n", o.out.c_str(), why ? ": " : "",
                 why ? why.message().c_str() : "");
    return 2;
  }
  // All photographs are read before the library is set up, so an unreadable one ends the run with
  // 2 before any picture is written.
  std::vector<cv::Mat> photos(o.photos.size());
  for (size_t i = 0; i < photos.size(); ++i)
    if (!readPhoto(o.photos[i], photos[i])) return 2;
  Lumesse lumesse;
  if (!lumesse.initialize()) {
    std::fprintf(stderr, "lumesse_example: the library cannot be initialised (are the model files there?)\n");
    return 3;
  }
  // Stays 3 if an exception cuts the run short, and release is still reached.
  int rc = 3;
  try {
    rc =
        (o.preview || o.photos.size() > 1) ? runPreview(lumesse, o, photos) : runStill(lumesse, o, photos[0]);
  } catch (const std::exception& e) {
    // The pictures this program converts and writes may not fit in memory.
    std::fprintf(stderr, "lumesse_example: the pictures could not be made (%s)\n", e.what());
  }
  lumesse.release();
  return rc;
}
