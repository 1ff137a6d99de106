/*
 * Prepares training data and stores the trained result. Loading filters the file names first and
 * then reads images in parallel into slots fixed beforehand, so order does not depend on the
 * threads. The random variations draw from a caller's generator or from one seeded per sample,
 * which makes them repeatable. Solved weights pass through quantiseLevel, whose integer rows
 * writeModel puts out unchanged.
 */
#include "tools/ld_train/train_core.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

#include "tools/corpus/held_out.h"

namespace lumesse::ldtrain {

double secondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<Face> loadFaces(const std::string& corpus, const std::string& csv, int threads, Part part) {
  const std::string path = corpus + "/" + csv;
  std::vector<corpus::FaceSample> labels = corpus::readFaceCsv(path);
  // Filtering comes before the result is sized, so that labels[i] and faces[i] stay paired and
  // each task writes only its own element.
  std::erase_if(labels, [&](const corpus::FaceSample& f) {
    return part != Part::kAll && corpus::isHeldOut(f.file) != (part == Part::kHeldOut);
  });
  // Image names are taken relative to the CSV file: "c/faces/train.csv" gives "c/faces/", slash
  // included.
  const std::string folder = path.substr(0, path.find_last_of('/') + 1);
  std::vector<Face> faces(labels.size());
  parallelFor(static_cast<int>(labels.size()), threads, [&](int i, int) {
    faces[i].label = labels[i];
    faces[i].image = corpus::loadGrey(folder + labels[i].file);
  });
  return faces;
}

Face mirroredFace(const Face& face) {
  Face m;
  cv::flip(face.image, m.image, 1);
  m.label = corpus::mirrored(face.label, face.image.cols);
  return m;
}

std::vector<cv::Mat> loadBackgrounds(const std::string& folder, int limit, int threads, Part part) {
  std::vector<std::string> names = corpus::listImages(folder);
  std::erase_if(names, [&](const std::string& name) {
    return part != Part::kAll && corpus::isHeldOut(name) != (part == Part::kHeldOut);
  });
  // 900 names with a limit of 300 give a step of 3; fewer names than the limit give 1, taking them
  // all. The inner max avoids dividing by zero.
  const int step = std::max<int>(1, static_cast<int>(names.size()) / std::max(limit, 1));
  std::vector<std::string> chosen;
  for (size_t i = 0; i < names.size() && static_cast<int>(chosen.size()) < limit; i += step)
    chosen.push_back(names[i]);
  std::vector<cv::Mat> images(chosen.size());
  parallelFor(static_cast<int>(chosen.size()), threads,
              [&](int i, int) { images[i] = corpus::loadGrey(folder + "/" + chosen[i]); });
  return images;
}

Similarity perturbed(const Similarity& t, std::mt19937& rng, VLPRX13PT_KEY_POINT_2D centre, float unit,
                     float shift, float scale, float turn) {
  std::normal_distribution<float> g(0.0f, 1.0f);
  // The draws run scale, turn, x shift, y shift; another order would change the samples that a
  // seed yields. The exponential keeps the scale factor positive.
  const float s = std::exp(scale * g(rng)), r = turn * g(rng);
  const float c = std::cos(r) * s, sn = std::sin(r) * s;
  // Turn and scale about the centre, then shift by a share of the unit in image pixels.
  const Similarity about{c, sn, centre.x - (c * centre.x - sn * centre.y),
                         centre.y - (sn * centre.x + c * centre.y)};
  // The offsets in `about` leave the centre fixed: at (40, 40) with c = 1.1 and sn = 0, tx is 40 -
  // 44 = -4, and 1.1 * 40 - 4 is 40 again.
  Similarity out = compose(t, about);
  const float k = t.scale() * unit;
  out.tx += shift * k * g(rng);
  out.ty += shift * k * g(rng);
  return out;
}

Level quantiseLevel(const std::vector<double>& weights, int features, int outputs) {
  Level level;
  level.values.resize(static_cast<size_t>(features) * outputs);
  for (int o = 0; o < outputs; ++o) {
    for (int f = 0; f < features; ++f) {
      // In Q10 a weight of 0.5 becomes 512, while 40.0 becomes 40960, is held at 32767 and counts
      // as saturated. The indices also swap, from one row per feature to one row per output.
      const double q = std::round(weights[static_cast<size_t>(f) * outputs + o] * 1024.0);
      const double clamped = std::clamp(q, -32768.0, 32767.0);
      level.saturated += clamped != q;
      level.values[static_cast<size_t>(o) * features + f] = static_cast<int16_t>(clamped);
    }
  }
  level.rows.resize(outputs);
  // These pointers refer to the heap buffers of this level's own vectors. Moving the level keeps
  // them valid; resizing values or rows may not, and a copy still points into its source.
  for (int o = 0; o < outputs; ++o) level.rows[o] = level.values.data() + static_cast<size_t>(o) * features;
  level.record.regression_matrix = level.rows.data();
  return level;
}

namespace {

template <class T>
void writeLittleEndian(std::FILE* f, const T* values, size_t count) {
  // Values go out exactly as they lie in memory, so the file's byte order is the host's.
  static_assert(std::endian::native == std::endian::little, "the trainer runs on little-endian hosts");
  if (std::fwrite(values, sizeof(T), count, f) != count) throw std::runtime_error("short write");
}

}  // namespace

void writeModel(const std::string& folder, LandmarkModel model, int view, const std::vector<Level>& levels,
                const std::vector<float>& mean) {
  const std::string regression = folder + "/" + regressionFileName(model, view);
  const std::string average = folder + "/" + meanFileName(model, view);
  std::FILE* f = std::fopen(regression.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + regression);
  // Levels follow one another without header or separator, so a reader must know their sizes and
  // order.
  for (const Level& l : levels) writeLittleEndian(f, l.values.data(), l.values.size());
  std::fclose(f);
  f = std::fopen(average.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write " + average);
  writeLittleEndian(f, mean.data(), mean.size());
  std::fclose(f);
  std::printf("  wrote %s and %s\n", regression.c_str(), average.c_str());
}

double cosine(const float* a, const float* b, int n) {
  // Float products are summed in double to limit rounding error. If either vector is all zeros,
  // the result is NaN.
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < n; ++i) {
    ab += double(a[i]) * b[i];
    aa += double(a[i]) * a[i];
    bb += double(b[i]) * b[i];
  }
  return ab / (std::sqrt(aa) * std::sqrt(bb));
}

std::array<uint8_t, 256> toneCurve(unsigned seed, int sample, float strength) {
  std::array<uint8_t, 256> lut{};
  // Adding 1 keeps sample 0 from multiplying to zero, which would leave the bare seed.
  std::mt19937 rng(seed ^ (2654435761u * static_cast<unsigned>(sample + 1)));
  std::normal_distribution<float> g(0.0f, 1.0f);
  const float gamma = std::exp(0.25f * strength * g(rng)), contrast = std::exp(0.3f * strength * g(rng));
  const float brightness = 20.0f * strength * g(rng);
  for (int v = 0; v < 256; ++v) {
    const float x = 255.0f * std::pow(static_cast<float>(v) / 255.0f, gamma);
    // With gamma 1, contrast 1.2 and brightness 10, grey 200 becomes 128 + 86.4 + 10 = 224.4,
    // stored as 224. Clamping precedes the cast because a value beyond 255 would wrap.
    lut[v] = static_cast<uint8_t>(
        std::clamp(std::lround(128.0f + contrast * (x - 128.0f) + brightness), 0L, 255L));
  }
  return lut;
}

void spoilPatch(uint8_t* patch, int width, int height, unsigned seed, int sample, const Spoil& spoil) {
  if (!spoil.any()) return;
  // This header shares the caller's memory, so the blur below changes patch itself; the rows must
  // lie without padding.
  cv::Mat image(height, width, CV_8U, patch);
  if (spoil.tone > 0.0f) {
    const std::array<uint8_t, 256> lut = toneCurve(seed, sample, spoil.tone);
    for (uint8_t* v = patch; v != patch + static_cast<size_t>(width) * height; ++v) *v = lut[*v];
  }
  // A generator apart from toneCurve's keeps the blur and noise draws the same whether or not a
  // tone curve is applied.
  std::mt19937 rng((seed * 40503u) ^ (2246822519u * static_cast<unsigned>(sample + 1)));
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // Both numbers are drawn even when a strength is 0, so switching blur on or off leaves the noise
  // unchanged.
  const float sigma = spoil.blur * u(rng), grey = spoil.noise * u(rng);
  if (sigma > 0.3f) cv::GaussianBlur(image, image, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
  // Noise comes last so that the blur does not smooth it, and the distribution requires a spread
  // above zero.
  if (grey > 0.0f) {
    std::normal_distribution<float> g(0.0f, grey);
    for (uint8_t* v = patch; v != patch + static_cast<size_t>(width) * height; ++v)
      *v = static_cast<uint8_t>(std::clamp(std::lround(*v + g(rng)), 0L, 255L));
  }
}

}  // namespace lumesse::ldtrain
