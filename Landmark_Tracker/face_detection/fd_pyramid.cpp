#include "Landmark_Tracker/face_detection/fd_pyramid.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Landmark_Tracker/face_detection/fd_over_row.h"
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
  return overRow(1, ws, lanes, [&](int x) {
    const auto a = load(cur + x), b = load(up + x), c = load(cur + x - 1), e = load(up + x - 1);
    hn::StoreU(hn::BitCast(du, hn::ShiftLeft<1>(hn::Abs(hn::Sub(hn::Add(a, b), hn::Add(c, e))))), du, ox + x);
    hn::StoreU(hn::BitCast(du, hn::ShiftLeft<1>(hn::Abs(hn::Sub(hn::Add(a, c), hn::Add(b, e))))), du, oy + x);
  });
}

// Codes of one row of blocks (rows r0, r1, r2) from column 0, in whole vectors, for n blocks;
// returns the first block left for the scalar tail. Plane values (0..1020) compare as int16.
int codeRowVector(const uint16_t* r0, const uint16_t* r1, const uint16_t* r2, int n, uint8_t* out) {
  const hn::ScalableTag<int16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto load = [&](const uint16_t* p) { return hn::LoadU(d, reinterpret_cast<const int16_t*>(p)); };
  return overRow(0, n, lanes, [&](int x) {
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
  });
}

// Sums of n rows (stride apart) of cols columns, in whole vectors; returns the first column left
// for the scalar tail. 16 bits hold up to 257 rows of 255.
int columnSumsVector(const uint8_t* s, size_t stride, int n, int cols, uint16_t* sums) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  return overRow(0, cols, lanes, [&](int c) {
    auto acc = hn::PromoteTo(d, hn::LoadU(d8, s + c));
    for (int r = 1; r < n; ++r) acc = hn::Add(acc, hn::PromoteTo(d, hn::LoadU(d8, s + r * stride + c)));
    hn::StoreU(acc, d, sums + c);
  });
}

// v[i] = v[2i] + v[2i + 1] for i < n, in place, in whole vectors; returns the first i left for the
// scalar tail. The caller keeps the pair sums within 16 bits.
int pairSumsVector(uint16_t* v, int n) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::Repartition<uint16_t, decltype(d32)> d16;
  const hn::Rebind<uint16_t, decltype(d32)> half;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  const auto low = hn::Set(d32, 0xFFFFu);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto pairs = hn::BitCast(d32, hn::LoadU(d16, v + 2 * i));
    hn::StoreU(hn::TruncateTo(half, hn::Add(hn::And(pairs, low), hn::ShiftRight<16>(pairs))), half, v + i);
  }
  return i;
}

// dst[i] = sums[i] >> shift (each result below 256), in whole vectors; returns the first i left.
int narrowVector(const uint16_t* sums, int n, int shift, uint8_t* dst) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  return overRow(0, n, lanes, [&](int i) {
    hn::StoreU(hn::TruncateTo(d8, hn::ShiftRightSame(hn::LoadU(d, sums + i), shift)), d8, dst + i);
  });
}

// 2 x 2 means of rows s0 and s1 into d, in whole vectors; returns the first output left. d may be
// s0 itself: each vector is stored after the pixels it reads, and before any it does not.
int halfMeansRowVector(const uint8_t* s0, const uint8_t* s1, int dw, uint8_t* d) {
  const hn::ScalableTag<uint16_t> d16;
  const hn::Repartition<uint8_t, decltype(d16)> d8;
  const hn::Rebind<uint8_t, decltype(d16)> half;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto low = hn::Set(d16, uint16_t{0xFF});
  auto pairs = [&](const uint8_t* p) {
    const auto v = hn::BitCast(d16, hn::LoadU(d8, p));
    return hn::Add(hn::And(v, low), hn::ShiftRight<8>(v));
  };
  int x = 0;
  for (; x + lanes <= dw; x += lanes) {
    const auto sum = hn::Add(pairs(s0 + 2 * x), pairs(s1 + 2 * x));
    hn::StoreU(hn::TruncateTo(half, hn::ShiftRight<2>(sum)), half, d + x);
  }
  return x;
}

// One output row of the 8.8 bilinear resize, in whole vectors, from the four source pixels of
// each output (a0 = top left, a1 = top right, b0, b1 below) and its column weight wx; wy is the
// row weight. Returns the first output left for the scalar tail.
int bilinearRowVector(const uint16_t* a0, const uint16_t* a1, const uint16_t* b0, const uint16_t* b1,
                      const uint16_t* wx, int wy, int n, uint8_t* out) {
  const hn::ScalableTag<uint16_t> d;
  const hn::Rebind<uint8_t, decltype(d)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d));
  const auto full = hn::Set(d, uint16_t{256});
  // (w * r) >> 8 = MulHigh(w, r << 8) while r < 256; a row weight of 256 (wy = 0) keeps w itself.
  const auto up = hn::Set(d, static_cast<uint16_t>((256 - wy) << 8));
  const auto down = hn::Set(d, static_cast<uint16_t>(wy << 8));
  return overRow(0, n, lanes, [&](int i) {
    const auto right = hn::LoadU(d, wx + i);
    const auto left = hn::Sub(full, right);
    const auto w00 = wy == 0 ? left : hn::MulHigh(left, up);
    const auto w01 = wy == 0 ? right : hn::MulHigh(right, up);
    const auto w10 = hn::MulHigh(left, down);
    const auto w11 = hn::MulHigh(right, down);
    // Every product and the sum stay below 256 * 256: the four weights add up to 256 at most.
    auto sum = hn::Mul(hn::LoadU(d, a1 + i), w01);
    sum = hn::Add(sum, hn::Mul(hn::LoadU(d, a0 + i), w00));
    sum = hn::Add(sum, hn::Mul(hn::LoadU(d, b0 + i), w10));
    sum = hn::Add(sum, hn::Mul(hn::LoadU(d, b1 + i), w11));
    hn::StoreU(hn::TruncateTo(d8, hn::ShiftRight<8>(sum)), d8, out + i);
  });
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
  if (o < 0 || o > kMaxBlockOctave) return;
  const int n = 1 << o;
  // Column sums of one band of n rows, then sums of n columns by halving o times: both run over
  // whole rows. Sixteen bits hold a 16 x 16 block; larger blocks, whose images are tiny, sum in 32.
  constexpr int kBand = 4096;
  if (n > kBand) {
    // Wider than a band: each block on its own, in 64 bits.
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < dw; ++x) {
        const uint8_t* s = src + static_cast<size_t>(y) * n * srcStride + static_cast<size_t>(x) * n;
        uint64_t sum = 0;
        for (int r = 0; r < n; ++r, s += srcStride) {
          for (int c = 0; c < n; ++c) sum += s[c];
        }
        dst[static_cast<size_t>(y) * dw + x] = static_cast<uint8_t>(sum >> (2 * o));
      }
    }
    return;
  }
  const bool narrow = o <= 4;
  uint16_t columns[kBand];
  uint32_t wide[kBand];
  for (int x0 = 0; x0 < dw; x0 += kBand >> o) {
    const int bw = std::min(dw - x0, kBand >> o);
    const int cols = bw * n;
    for (int y = 0; y < dh; ++y) {
      const uint8_t* s = src + static_cast<size_t>(y * n) * srcStride + static_cast<size_t>(x0) * n;
      uint8_t* d = dst + static_cast<size_t>(y) * dw + x0;
      if (!narrow) {
        for (int c = 0; c < cols; ++c) wide[c] = s[c];
        for (int r = 1; r < n; ++r) {
          const uint8_t* row = s + static_cast<size_t>(r) * srcStride;
          for (int c = 0; c < cols; ++c) wide[c] += row[c];
        }
        for (int x = 0; x < bw; ++x) {
          uint32_t sum = 0;
          for (int c = 0; c < n; ++c) sum += wide[x * n + c];
          d[x] = static_cast<uint8_t>(sum >> (2 * o));
        }
        continue;
      }
      for (int c = HWY_NAMESPACE::columnSumsVector(s, srcStride, n, cols, columns); c < cols; ++c) {
        int sum = 0;
        for (int r = 0; r < n; ++r) sum += s[static_cast<size_t>(r) * srcStride + c];
        columns[c] = static_cast<uint16_t>(sum);
      }
      for (int m = cols / 2; m >= bw; m /= 2) {
        for (int i = HWY_NAMESPACE::pairSumsVector(columns, m); i < m; ++i)
          columns[i] = static_cast<uint16_t>(columns[2 * i] + columns[2 * i + 1]);
      }
      for (int x = HWY_NAMESPACE::narrowVector(columns, bw, 2 * o, d); x < bw; ++x)
        d[x] = static_cast<uint8_t>(columns[x] >> (2 * o));
    }
  }
}

void halfMeans(uint8_t* img, int dw, int dh, int srcStride) {
  for (int y = 0; y < dh; ++y) {
    const uint8_t* s0 = img + static_cast<size_t>(2 * y) * srcStride;
    const uint8_t* s1 = s0 + srcStride;
    uint8_t* d = img + static_cast<size_t>(y) * dw;
    // d never runs ahead of s0: y * dw + x <= 2 * y * srcStride + 2 * x.
    for (int x = HWY_NAMESPACE::halfMeansRowVector(s0, s1, dw, d); x < dw; ++x)
      d[x] = static_cast<uint8_t>((s0[2 * x] + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1]) >> 2);
  }
}

void bilinearResize(const uint8_t* src, uint8_t* dst, int sw, int sh, int dw, int dh) {
  if (dw < 1 || dh < 1 || sw < 2 || sh < 2) return;
  // In 64 bits: 256 times a side of 2^23 pixels or more is beyond an int.
  const int64_t ystep = (int64_t{sh} * 256) / dh;
  const int64_t xstep = (int64_t{sw} * 256) / dw;
  // Columns in bands: each band's source columns and weights once, then its part of every row,
  // its four source pixels gathered per output before the weighting in vectors.
  constexpr int kBand = 256;
  int first[kBand];
  uint16_t wx[kBand], a0[kBand], a1[kBand], b0[kBand], b1[kBand];
  for (int i0 = 0; i0 < dw; i0 += kBand) {
    const int bw = std::min(dw - i0, kBand);
    for (int i = 0; i < bw; ++i) {
      const int64_t fx = (i0 + i) * xstep;
      // Only an enlargement reaches the last column; its pair is then the last two columns.
      first[i] = static_cast<int>(std::min<int64_t>(fx >> 8, sw - 2));
      wx[i] = static_cast<uint16_t>(fx & 255);
    }
    for (int j = 0; j < dh; ++j) {
      const int64_t fy = j * ystep;
      const int r = static_cast<int>(std::min<int64_t>(fy >> 8, sh - 2));
      const int wy = static_cast<int>(fy & 255);
      const uint8_t* p0 = src + static_cast<size_t>(r) * sw;
      const uint8_t* p1 = p0 + sw;
      for (int i = 0; i < bw; ++i) {
        const int c = first[i];
        a0[i] = p0[c];
        a1[i] = p0[c + 1];
        b0[i] = p1[c];
        b1[i] = p1[c + 1];
      }
      uint8_t* d = dst + static_cast<size_t>(j) * dw + i0;
      for (int i = HWY_NAMESPACE::bilinearRowVector(a0, a1, b0, b1, wx, wy, bw, d); i < bw; ++i) {
        const int w00 = ((256 - wx[i]) * (256 - wy)) >> 8;
        const int w01 = (wx[i] * (256 - wy)) >> 8;
        const int w10 = (wy * (256 - wx[i])) >> 8;
        const int w11 = (wy * wx[i]) >> 8;
        d[i] = static_cast<uint8_t>((a1[i] * w01 + a0[i] * w00 + b0[i] * w10 + b1[i] * w11) >> 8);
      }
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
  if (width <= 0 || height <= 0) {
    release();
    return false;
  }
  const size_t n = static_cast<size_t>(width) * height;
  // The buffers of a size serve every size of the same area, such as the turned frame of a search
  // in four orientations: each scale writes every plane cell before the scan reads it, so nothing
  // that a pass reads depends on an earlier pass.
  if (ready() && n == cells_) {
    width_ = width;
    height_ = height;
    octaveWidth_ = 0;
    octaveHeld_ = -1;
    return true;
  }
  release();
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
  cells_ = n;
  return true;
}

void Pyramid::release() {
  sums_.reset();
  codes_.reset();
  image_.reset();
  octave_.reset();
  width_ = height_ = octaveWidth_ = 0;
  octaveHeld_ = -1;
  cells_ = 0;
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
  // Scales come in increasing k from the start: the octave image is then this scale's octave, or
  // the one before at the first step of an octave. A scale asked for otherwise starts afresh.
  const bool halve = s.step == 1.0f && octaveHeld_ == s.octave - 1;
  if (k == start || (octaveHeld_ != s.octave && !halve)) {
    if (s.scale == 1.0f) {
      std::memcpy(octave_.get(), input, inputSize);
    } else {
      blockMeans(octave_.get(), ow, oh, s.octave, input, width_);
    }
  } else if (halve) {
    halfMeans(octave_.get(), ow, oh, octaveWidth_);
  }
  octaveWidth_ = ow;
  octaveHeld_ = s.octave;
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
