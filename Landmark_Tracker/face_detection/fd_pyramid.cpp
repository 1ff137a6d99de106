#include "Landmark_Tracker/face_detection/fd_pyramid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::fd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Difference planes of one row (cur and the row above) from column 1, in whole vectors; returns
// the first column left for the scalar tail.
int differenceRowVector(const uint8_t* cur, const uint8_t* up, int ws, uint16_t* ox, uint16_t* oy) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const hn::RebindToUnsigned<decltype(d)> du;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto load = [&](const uint8_t* p) { return hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, p))); };
  int x = 1;
  for (; x + lanes <= ws; x += lanes) {
    const auto a = load(cur + x), b = load(up + x), c = load(cur + x - 1), e = load(up + x - 1);
    hn::StoreU(hn::BitCast(du, hn::ShiftLeft<1>(hn::Abs(hn::Sub(hn::Add(a, b), hn::Add(c, e))))), du, ox + x);
    hn::StoreU(hn::BitCast(du, hn::ShiftLeft<1>(hn::Abs(hn::Sub(hn::Add(a, c), hn::Add(b, e))))), du, oy + x);
  }
  return x;
}

// Codes of one row of blocks (rows r0, r1, r2) from column 0, in whole vectors, for n blocks;
// returns the first block left for the scalar tail. Plane values (0..1020) compare as int16.
int codeRowVector(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int n, uint8_t* out) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto load = [&](const uint16_t* p) { return hn::LoadU(d, reinterpret_cast<const int16_t*>(p)); };
  int x = 0;
  for (; x + lanes <= n; x += lanes) {
    const auto m = load(r1 + x + 1);
    auto code = hn::Zero(d);
    auto bit = [&](const uint16_t* p, int16_t value) {
      code = hn::Or(code, hn::IfThenElseZero(hn::Gt(load(p), m), hn::Set(d, value)));
    };
    bit(r0 + x, 1);
    bit(r0 + x + 1, 2);
    bit(r0 + x + 2, 4);
    bit(r1 + x + 2, 8);
    bit(r2 + x + 2, 16);
    bit(r2 + x + 1, 32);
    bit(r2 + x, 64);
    bit(r1 + x, 128);
    hn::StoreU(hn::DemoteTo(d8, code), d8, out + x);
  }
  return x;
}

}  // namespace lumesse::fd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse::fd {

void buildScaleTable(VLFDPRX16_SAMPLE_RATE* table) {
  static constexpr float kSteps[kScalesPerOctave] = {1.0f, kStep1, kStep2};
  for (int k = 0; k < kScaleCount; ++k) {
    const int o = k / kScalesPerOctave;
    table[k].factor = 1 << o;
    table[k].octave = o;
    table[k].step = kSteps[k % kScalesPerOctave];
    table[k].scale = table[k].step * static_cast<float>(table[k].factor);
  }
}

void blockMeans(uint8_t* dst, int dw, int dh, int o, const uint8_t* src, int srcStride) {
  const int n = 1 << o;
  // Column sums of one band of n rows, then sums of n columns: both loops run over whole rows.
  uint32_t columns[4096];
  for (int x0 = 0; x0 < dw; x0 += 4096 >> o) {
    const int bw = std::min(dw - x0, 4096 >> o);
    for (int y = 0; y < dh; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y * n) * srcStride + static_cast<size_t>(x0) * n;
      const int cols = bw * n;
      for (int c = 0; c < cols; ++c) columns[c] = s[c];
      for (int r = 1; r < n; ++r) {
        const uint8_t* row = s + static_cast<size_t>(r) * srcStride;
        for (int c = 0; c < cols; ++c) columns[c] += row[c];
      }
      uint8_t* d = dst + static_cast<size_t>(y) * dw + x0;
      for (int x = 0; x < bw; ++x) {
        uint32_t sum = 0;
        for (int c = 0; c < n; ++c) sum += columns[x * n + c];
        d[x] = static_cast<uint8_t>(sum >> (2 * o));
      }
    }
  }
}

void halfMeans(uint8_t* img, int dw, int dh, int srcStride) {
  for (int y = 0; y < dh; ++y) {
    const uint8_t* s0 = img + static_cast<size_t>(2 * y) * srcStride;
    const uint8_t* s1 = s0 + srcStride;
    uint8_t* d = img + static_cast<size_t>(y) * dw;
    // d never runs ahead of s0: y * dw + x <= 2 * y * srcStride + 2 * x.
    for (int x = 0; x < dw; ++x)
      d[x] = static_cast<uint8_t>((s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1]) >> 2);
  }
}

void bilinearResize(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh) {
  const int ystep = (sh * 256) / dh;
  const int xstep = (sw * 256) / dw;
  for (int j = 0; j < dh; ++j) {
    const int fy = j * ystep;
    int r = fy >> 8;
    const int wy = fy & 255;
    if (r >= sh - 1) r = sh - 2;
    const uint8_t* p0 = src + static_cast<size_t>(r) * sw;
    const uint8_t* p1 = p0 + sw;
    uint8_t* d = dst + static_cast<size_t>(j) * dw;
    for (int i = 0; i < dw; ++i) {
      const int fx = i * xstep;
      int c = fx >> 8;
      const int wx = fx & 255;
      // Only an enlargement reaches the last column; its pair is then the last two columns.
      if (c >= sw - 1) c = sw - 2;
      const int w00 = ((256 - wx) * (256 - wy)) >> 8;
      const int w01 = (wx * (256 - wy)) >> 8;
      const int w10 = (wy * (256 - wx)) >> 8;
      const int w11 = (wy * wx) >> 8;
      d[i] = static_cast<uint8_t>((p0[c + 1] * w01 + p0[c] * w00 + p1[c] * w10 + p1[c + 1] * w11) >> 8);
    }
  }
}

void blockSumPlanes(uint16_t* planes, const uint8_t* image, int ws, int hs) {
  const size_t n = static_cast<size_t>(ws) * hs;
  uint16_t* grey = planes;
  uint16_t* dx = planes + n;
  uint16_t* dy = planes + 2 * n;
  for (size_t i = 0; i < n; ++i) grey[i] = image[i];
  if (hs < 2) return;
  std::memset(dx, 0, static_cast<size_t>(ws) * sizeof(uint16_t));
  std::memset(dy, 0, static_cast<size_t>(ws) * sizeof(uint16_t));
  for (int y = 1; y < hs; ++y) {
    const uint8_t* cur = image + static_cast<size_t>(y) * ws;
    const uint8_t* up = cur - ws;
    uint16_t* ox = dx + static_cast<size_t>(y) * ws;
    uint16_t* oy = dy + static_cast<size_t>(y) * ws;
    ox[0] = oy[0] = 0;
    for (int x = HWY_NAMESPACE::differenceRowVector(cur, up, ws, ox, oy); x < ws; ++x) {
      const int a = cur[x], b = up[x], c = cur[x - 1], d = up[x - 1];
      ox[x] = static_cast<uint16_t>(std::abs(a + b - c - d) * 2);
      oy[x] = static_cast<uint16_t>(std::abs(a + c - b - d) * 2);
    }
  }
}

void codePlanes(const uint16_t* planes, uint8_t* codes, int ws, int hs) {
  const size_t n = static_cast<size_t>(ws) * hs;
  for (int p = 0; p < kPlaneCount; ++p) {
    const uint16_t* P = planes + p * n;
    uint8_t* out = codes + p * n;
    if (hs < 3 || ws < 3) {
      std::memset(out, 0, n);
      continue;
    }
    for (int y = 0; y + 2 < hs; ++y) {
      const uint16_t* r0 = P + static_cast<size_t>(y) * ws;
      const uint16_t* r1 = r0 + ws;
      const uint16_t* r2 = r1 + ws;
      uint8_t* o = out + static_cast<size_t>(y) * ws;
      for (int x = HWY_NAMESPACE::codeRowVector(r0, r1, r2, ws - 2, o); x + 2 < ws; ++x) {
        const uint16_t m = r1[x + 1];
        o[x] = static_cast<uint8_t>((r0[x] > m) | (r0[x + 1] > m) << 1 | (r0[x + 2] > m) << 2 |
                                    (r1[x + 2] > m) << 3 | (r2[x + 2] > m) << 4 | (r2[x + 1] > m) << 5 |
                                    (r2[x] > m) << 6 | (r1[x] > m) << 7);
      }
      o[ws - 2] = o[ws - 1] = 0;
    }
    std::memset(out + static_cast<size_t>(hs - 2) * ws, 0, 2 * static_cast<size_t>(ws));
  }
}

void copyWindow(uint16_t* window, const uint16_t* planes, int ws, int hs, int x, int y) {
  const size_t plane = static_cast<size_t>(ws) * hs;
  for (int p = 0; p < kPlaneCount; ++p) {
    const uint16_t* src = planes + p * plane + static_cast<size_t>(y) * ws + x;
    for (int r = 0; r < kWindow; ++r, src += ws, window += kWindow)
      std::memcpy(window, src, kWindow * sizeof(uint16_t));
  }
}

bool Pyramid::allocate(int width, int height) {
  release();
  if (width <= 0 || height <= 0) return false;
  const size_t n = static_cast<size_t>(width) * height;
  sums_.reset(new (std::nothrow) uint16_t[kPlaneCount * n]());
  codes_.reset(new (std::nothrow) uint8_t[kPlaneCount * n]());
  image_.reset(new (std::nothrow) uint8_t[n]);
  octave_.reset(new (std::nothrow) uint8_t[n]);
  if (!sums_ || !codes_ || !image_ || !octave_) {
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void Pyramid::release() {
  sums_.reset();
  codes_.reset();
  image_.reset();
  octave_.reset();
  width_ = height_ = octaveWidth_ = octaveHeight_ = 0;
}

void Pyramid::makePlanes(int ws, int hs) {
  blockSumPlanes(sums_.get(), image_.get(), ws, hs);
  codePlanes(sums_.get(), codes_.get(), ws, hs);
}

bool Pyramid::makeScale(const VLFDPRX16_SAMPLE_RATE* table, int k, int start, const uint8_t* input, int* ws,
                        int* hs) {
  const VLFDPRX16_SAMPLE_RATE& s = table[k];
  *ws = scaledSize(width_, s.scale);
  *hs = scaledSize(height_, s.scale);
  if (*ws < kWindow || *hs < kWindow) return false;
  const int ow = width_ >> s.octave, oh = height_ >> s.octave;
  const size_t inputSize = static_cast<size_t>(width_) * height_;
  if (k == start) {
    octaveWidth_ = width_;
    octaveHeight_ = height_;
    if (s.scale == 1.0f) {
      std::memcpy(octave_.get(), input, inputSize);
    } else {
      blockMeans(octave_.get(), ow, oh, s.octave, input, width_);
    }
  } else if (s.step == 1.0f) {
    halfMeans(octave_.get(), ow, oh, octaveWidth_);
  }
  octaveWidth_ = ow;
  octaveHeight_ = oh;
  if (k == 0) {
    std::memcpy(image_.get(), input, inputSize);
    std::memcpy(octave_.get(), input, inputSize);
  } else if (s.step == 1.0f) {
    std::memcpy(image_.get(), octave_.get(), static_cast<size_t>(ow) * oh);
  } else {
    bilinearResize(octave_.get(), image_.get(), ow, oh, *ws, *hs);
  }
  makePlanes(*ws, *hs);
  return true;
}

bool Pyramid::makeScaleDirect(const VLFDPRX16_SAMPLE_RATE* table, int k, const uint8_t* input, int* ws,
                              int* hs) {
  *ws = scaledSize(width_, table[k].scale);
  *hs = scaledSize(height_, table[k].scale);
  if (*ws < kWindow || *hs < kWindow) return false;
  if (k == 0) {
    std::memcpy(image_.get(), input, static_cast<size_t>(width_) * height_);
  } else {
    bilinearResize(input, image_.get(), width_, height_, *ws, *hs);
  }
  makePlanes(*ws, *hs);
  return true;
}

}  // namespace lumesse::fd
