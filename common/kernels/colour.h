// Colour arithmetic shared by the frame primitives and the face engine's image library: the
// full-range BT.601 matrices (Q10 integer and double precision) and row kernels over packed
// pixel layouts. The per-pixel loops define every result; the vector loops (one Highway body for
// NEON and AVX2) give the same bytes and read and write only inside the planes. Vector loops
// assume a little-endian host, as both targets are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"

namespace lumesse::kernels {

// Byte positions of R, G and B in a pixel of kBytes bytes.
template <int kBytesIn, int kR, int kG, int kB>
struct PixelLayout {
  static constexpr int kBytes = kBytesIn;
  static constexpr int r = kR, g = kG, b = kB;
};
using Bgr24 = PixelLayout<3, 2, 1, 0>;
using Rgb24 = PixelLayout<3, 0, 1, 2>;
using Rgba32 = PixelLayout<4, 0, 1, 2>;

inline int clampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

struct Ycc {
  int y, u, v;
};
struct Rgb {
  int r, g, b;
};

// Q10 forward matrix; for 8-bit input every result already lies in 0..255.
inline Ycc forwardQ10(int r, int g, int b) {
  return {(306 * r + 601 * g + 117 * b) >> 10, (-173 * r - 339 * g + 512 * b + 131072) >> 10,
          (512 * r - 429 * g - 83 * b + 131072) >> 10};
}

// Q10 inverse matrix on the raw chroma bytes; the offsets follow the (flooring) shifts.
inline Rgb inverseQ10(int y, int u, int v) {
  return {clampByte(y - 179 + ((1436 * v) >> 10)), clampByte(y + 135 + ((-731 * v - 352 * u) >> 10)),
          clampByte(y - 227 + ((1815 * u) >> 10))};
}

inline int truncByte(double v) { return clampByte(static_cast<int>(v)); }

inline Ycc forwardDouble(int r, int g, int b) {
  return {truncByte(0.299 * r + 0.587 * g + 0.114 * b),
          truncByte(-0.168736 * r - 0.331264 * g + 0.5 * b + 128),
          truncByte(0.5 * r - 0.418688 * g - 0.081312 * b + 128)};
}

inline Rgb inverseDouble(int y, int u, int v) {
  return {truncByte(y + 1.402 * (v - 128)), truncByte(y - 0.34414 * (u - 128) - 0.71414 * (v - 128)),
          truncByte(y + 1.772 * (u - 128))};
}

// Pixels of a width x height image; none for a size below 1.
inline size_t pixelCount(int width, int height) {
  return width < 1 || height < 1 ? 0 : static_cast<size_t>(width) * static_cast<size_t>(height);
}

// Whether [a, a + aBytes) and [b, b + bBytes) share a byte; the vector loops run only when not.
inline bool overlaps(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + bBytes && pb < pa + aBytes;
}

// ---------------------------------------------------------------------------------------------
// Per-pixel definitions.

template <class L>
void greyScalar(const uint8_t* src, size_t pixels, uint8_t* dst) {
  for (size_t i = 0; i < pixels; ++i, src += L::kBytes)
    dst[i] = static_cast<uint8_t>((306 * src[L::r] + 601 * src[L::g] + 117 * src[L::b]) >> 10);
}

// 5-6-5 words with red (the byte at position r) on top.
template <class L>
void rgb565Scalar(const uint8_t* src, size_t pixels, uint16_t* dst) {
  for (size_t i = 0; i < pixels; ++i, src += L::kBytes)
    dst[i] = static_cast<uint16_t>(((src[L::r] & 248) << 8) | ((src[L::g] & 252) << 3) | (src[L::b] >> 3));
}

// One 32-bit word per pixel with 255 on top; kFirstHigh puts the first byte in bits 16..23 (and
// the third in 0..7), otherwise the first byte sits in bits 0..7.
template <bool kFirstHigh>
void bytesToWordsScalar(const uint8_t* src, size_t pixels, int32_t* words) {
  for (size_t i = 0; i < pixels; ++i, src += 3) {
    const uint32_t hi = kFirstHigh ? src[0] : src[2], lo = kFirstHigh ? src[2] : src[0];
    words[i] = static_cast<int32_t>((255u << 24) + (hi << 16) + (uint32_t{src[1]} << 8) + lo);
  }
}

template <bool kFirstHigh>
void wordsToBytesScalar(const int32_t* words, size_t pixels, uint8_t* dst) {
  for (size_t i = 0; i < pixels; ++i, dst += 3) {
    const uint32_t w = static_cast<uint32_t>(words[i]);
    dst[kFirstHigh ? 0 : 2] = static_cast<uint8_t>(w >> 16);
    dst[1] = static_cast<uint8_t>(w >> 8);
    dst[kFirstHigh ? 2 : 0] = static_cast<uint8_t>(w);
  }
}

inline void swapOuterBytesScalar(const uint8_t* src, size_t pixels, uint8_t* dst) {
  for (size_t i = 0; i < pixels; ++i, src += 3, dst += 3) {
    const uint8_t b0 = src[0], b1 = src[1], b2 = src[2];
    dst[0] = b2;
    dst[1] = b1;
    dst[2] = b0;
  }
}

// The Y bytes of `pairs` YUYV pairs.
inline void yuyvLumaScalar(const uint8_t* src, size_t pairs, uint8_t* dst) {
  for (size_t k = 0; k < pairs; ++k) {
    dst[2 * k] = src[4 * k];
    dst[2 * k + 1] = src[4 * k + 2];
  }
}

// `pairs` pixel pairs to YUYV with the Q10 matrix: Y0, (U0 + U1) >> 1, Y1, (V0 + V1) >> 1.
template <class L>
void yuyvFromPixelsScalar(const uint8_t* src, size_t pairs, uint8_t* dst) {
  for (size_t k = 0; k < pairs; ++k, src += 2 * L::kBytes, dst += 4) {
    const uint8_t* q = src + L::kBytes;
    const Ycc a = forwardQ10(src[L::r], src[L::g], src[L::b]);
    const Ycc b = forwardQ10(q[L::r], q[L::g], q[L::b]);
    dst[0] = static_cast<uint8_t>(clampByte(a.y));
    dst[1] = static_cast<uint8_t>(clampByte((clampByte(a.u) + clampByte(b.u)) >> 1));
    dst[2] = static_cast<uint8_t>(clampByte(b.y));
    dst[3] = static_cast<uint8_t>(clampByte((clampByte(a.v) + clampByte(b.v)) >> 1));
  }
}

// ---------------------------------------------------------------------------------------------
// Vector loops. Each handles whole vectors and returns how many pixels it did; the per-pixel
// definition finishes the row.

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Grey in 16-bit lanes: 306 R + 601 G + 117 B = 256 (R + 2 G) + T with T = 50 R + 89 G + 117 B
// below 65536, and since T's low byte is under a quarter of 1024, the sum >> 10 equals
// (R + 2 G + (T >> 8)) >> 2 exactly.
template <class L>
HWY_INLINE size_t greyVector(const uint8_t* HWY_RESTRICT src, size_t pixels, uint8_t* HWY_RESTRICT dst) {
  static_assert(L::kBytes == 3);
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const hn::RebindToSigned<decltype(d16)> di16;
  const size_t n = hn::Lanes(d16);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    hn::Vec<decltype(d8)> c[3];
    hn::LoadInterleaved3(d8, src + 3 * i, c[0], c[1], c[2]);
    const auto r = hn::PromoteTo(d16, c[L::r]), g = hn::PromoteTo(d16, c[L::g]),
               b = hn::PromoteTo(d16, c[L::b]);
    const auto t = hn::Add(hn::Add(hn::Mul(r, hn::Set(d16, 50)), hn::Mul(g, hn::Set(d16, 89))),
                           hn::Mul(b, hn::Set(d16, 117)));
    const auto y = hn::ShiftRight<2>(hn::Add(hn::Add(r, hn::Add(g, g)), hn::ShiftRight<8>(t)));
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, y)), d8, dst + i);
  }
  return i;
}

template <class L>
HWY_INLINE size_t rgb565Vector(const uint8_t* HWY_RESTRICT src, size_t pixels, uint16_t* HWY_RESTRICT dst) {
  static_assert(L::kBytes == 3);
  const hn::ScalableTag<uint16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const size_t n = hn::Lanes(d16);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    hn::Vec<decltype(d8)> c[3];
    hn::LoadInterleaved3(d8, src + 3 * i, c[0], c[1], c[2]);
    const auto r = hn::PromoteTo(d16, c[L::r]), g = hn::PromoteTo(d16, c[L::g]),
               b = hn::PromoteTo(d16, c[L::b]);
    const auto hi = hn::ShiftLeft<8>(hn::And(r, hn::Set(d16, 248)));
    const auto mid = hn::ShiftLeft<3>(hn::And(g, hn::Set(d16, 252)));
    hn::StoreU(hn::Or(hn::Or(hi, mid), hn::ShiftRight<3>(b)), d16, dst + i);
  }
  return i;
}

template <bool kFirstHigh>
HWY_INLINE size_t bytesToWordsVector(const uint8_t* HWY_RESTRICT src, size_t pixels,
                                     int32_t* HWY_RESTRICT words) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t n = hn::Lanes(d8);
  uint8_t* out = reinterpret_cast<uint8_t*>(words);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    hn::Vec<decltype(d8)> b0, b1, b2;
    hn::LoadInterleaved3(d8, src + 3 * i, b0, b1, b2);
    const auto top = hn::Set(d8, 255);
    if (kFirstHigh)
      hn::StoreInterleaved4(b2, b1, b0, top, d8, out + 4 * i);
    else
      hn::StoreInterleaved4(b0, b1, b2, top, d8, out + 4 * i);
  }
  return i;
}

template <bool kFirstHigh>
HWY_INLINE size_t wordsToBytesVector(const int32_t* HWY_RESTRICT words, size_t pixels,
                                     uint8_t* HWY_RESTRICT dst) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t n = hn::Lanes(d8);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(words);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    hn::Vec<decltype(d8)> m0, m1, m2, m3;
    hn::LoadInterleaved4(d8, in + 4 * i, m0, m1, m2, m3);
    if (kFirstHigh)
      hn::StoreInterleaved3(m2, m1, m0, d8, dst + 3 * i);
    else
      hn::StoreInterleaved3(m0, m1, m2, d8, dst + 3 * i);
  }
  return i;
}

HWY_INLINE size_t swapOuterBytesVector(const uint8_t* HWY_RESTRICT src, size_t pixels,
                                       uint8_t* HWY_RESTRICT dst) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t n = hn::Lanes(d8);
  size_t i = 0;
  for (; i + n <= pixels; i += n) {
    hn::Vec<decltype(d8)> b0, b1, b2;
    hn::LoadInterleaved3(d8, src + 3 * i, b0, b1, b2);
    hn::StoreInterleaved3(b2, b1, b0, d8, dst + 3 * i);
  }
  return i;
}

// Returns pairs done.
HWY_INLINE size_t yuyvLumaVector(const uint8_t* HWY_RESTRICT src, size_t pairs, uint8_t* HWY_RESTRICT dst) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t n = hn::Lanes(d8);  // bytes of Y per step: n / 2 pairs
  size_t k = 0;
  for (; 2 * k + n <= 2 * pairs; k += n / 2) {
    hn::Vec<decltype(d8)> luma, chroma;
    hn::LoadInterleaved2(d8, src + 4 * k, luma, chroma);
    hn::StoreU(luma, d8, dst + 2 * k);
  }
  return k;
}

// Pairs of 4-byte pixels as 32-bit words: even and odd pixels in separate lanes. Returns pairs done.
template <class L>
HWY_INLINE size_t yuyvFromPixelsVector(const uint8_t* HWY_RESTRICT src, size_t pairs,
                                       uint8_t* HWY_RESTRICT dst) {
  static_assert(L::kBytes == 4);
  const hn::ScalableTag<uint32_t> du;
  const hn::RebindToSigned<decltype(du)> di;
  const size_t n = hn::Lanes(du);
  const auto mask = hn::Set(di, 255);
  auto channel = [&](hn::Vec<decltype(du)> w, int pos) {
    return hn::And(hn::BitCast(di, hn::ShiftRightSame(w, 8 * pos)), mask);
  };
  struct Planes {
    hn::Vec<decltype(di)> y, u, v;
  };
  auto convert = [&](hn::Vec<decltype(du)> w) {
    const auto r = channel(w, L::r), g = channel(w, L::g), b = channel(w, L::b);
    const auto bias = hn::Set(di, 131072);
    Planes p;
    p.y = hn::ShiftRight<10>(hn::Add(hn::Add(hn::Mul(r, hn::Set(di, 306)), hn::Mul(g, hn::Set(di, 601))),
                                     hn::Mul(b, hn::Set(di, 117))));
    p.u = hn::ShiftRight<10>(
        hn::Add(hn::Sub(hn::Mul(b, hn::Set(di, 512)),
                        hn::Add(hn::Mul(r, hn::Set(di, 173)), hn::Mul(g, hn::Set(di, 339)))),
                bias));
    p.v = hn::ShiftRight<10>(
        hn::Add(hn::Sub(hn::Mul(r, hn::Set(di, 512)),
                        hn::Add(hn::Mul(g, hn::Set(di, 429)), hn::Mul(b, hn::Set(di, 83)))),
                bias));
    return p;
  };
  const uint32_t* in = reinterpret_cast<const uint32_t*>(src);
  size_t k = 0;
  for (; k + n <= pairs; k += n) {
    hn::Vec<decltype(du)> even, odd;
    hn::LoadInterleaved2(du, in + 2 * k, even, odd);
    const Planes a = convert(even), b = convert(odd);
    const auto u = hn::ShiftRight<1>(hn::Add(a.u, b.u));
    const auto v = hn::ShiftRight<1>(hn::Add(a.v, b.v));
    const auto word =
        hn::Or(hn::Or(a.y, hn::ShiftLeft<8>(u)), hn::Or(hn::ShiftLeft<16>(b.y), hn::ShiftLeft<24>(v)));
    hn::StoreU(hn::BitCast(du, word), du, reinterpret_cast<uint32_t*>(dst + 4 * k));
  }
  return k;
}

}  // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

// ---------------------------------------------------------------------------------------------
// Whole runs: the vector loop when the buffers are apart, the per-pixel loop for the rest.

template <class L>
void packedToGrey(const uint8_t* src, size_t pixels, uint8_t* dst) {
  size_t done = 0;
  if (!overlaps(src, pixels * L::kBytes, dst, pixels)) done = HWY_NAMESPACE::greyVector<L>(src, pixels, dst);
  greyScalar<L>(src + done * L::kBytes, pixels - done, dst + done);
}

template <class L>
void packedToRgb565(const uint8_t* src, size_t pixels, uint16_t* dst) {
  size_t done = 0;
  if (!overlaps(src, pixels * 3, dst, pixels * 2)) done = HWY_NAMESPACE::rgb565Vector<L>(src, pixels, dst);
  rgb565Scalar<L>(src + 3 * done, pixels - done, dst + done);
}

template <bool kFirstHigh>
void bytesToWords(const uint8_t* src, size_t pixels, int32_t* words) {
  size_t done = 0;
  if (!overlaps(src, pixels * 3, words, pixels * 4))
    done = HWY_NAMESPACE::bytesToWordsVector<kFirstHigh>(src, pixels, words);
  bytesToWordsScalar<kFirstHigh>(src + 3 * done, pixels - done, words + done);
}

template <bool kFirstHigh>
void wordsToBytes(const int32_t* words, size_t pixels, uint8_t* dst) {
  size_t done = 0;
  if (!overlaps(words, pixels * 4, dst, pixels * 3))
    done = HWY_NAMESPACE::wordsToBytesVector<kFirstHigh>(words, pixels, dst);
  wordsToBytesScalar<kFirstHigh>(words + done, pixels - done, dst + 3 * done);
}

inline void swapOuterBytes(const uint8_t* src, size_t pixels, uint8_t* dst) {
  size_t done = 0;
  if (!overlaps(src, pixels * 3, dst, pixels * 3))
    done = HWY_NAMESPACE::swapOuterBytesVector(src, pixels, dst);
  swapOuterBytesScalar(src + 3 * done, pixels - done, dst + 3 * done);
}

// Rows of a YUYV image: width / 2 pairs each, 2 * width source bytes and width grey bytes apart.
inline void yuyvToGrey(const uint8_t* src, int width, int height, uint8_t* dst) {
  if (width < 2 || height < 1) return;
  const size_t pairs = static_cast<size_t>(width >> 1);
  const bool apart = !overlaps(src, size_t{2} * width * height, dst, size_t{1} * width * height);
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = src + size_t{2} * width * r;
    uint8_t* out = dst + size_t{1} * width * r;
    const size_t done = apart ? HWY_NAMESPACE::yuyvLumaVector(in, pairs, out) : 0;
    yuyvLumaScalar(in + 4 * done, pairs - done, out + 2 * done);
  }
}

// Rows of packed pixels to YUYV (width / 2 pairs a row, rows kBytes * width and 2 * width bytes).
template <class L>
void packedToYuyv(const uint8_t* src, int width, int height, uint8_t* dst) {
  if (width < 2 || height < 1) return;
  const size_t pairs = static_cast<size_t>(width >> 1);
  const size_t inStride = size_t{L::kBytes} * width, outStride = size_t{2} * width;
  const bool apart = !overlaps(src, inStride * height, dst, outStride * height);
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = src + inStride * r;
    uint8_t* out = dst + outStride * r;
    size_t done = 0;
    if constexpr (L::kBytes == 4) {
      if (apart) done = HWY_NAMESPACE::yuyvFromPixelsVector<L>(in, pairs, out);
    }
    yuyvFromPixelsScalar<L>(in + 2 * L::kBytes * done, pairs - done, out + 4 * done);
  }
}

// YUYV rows to packed pixels with the Q10 inverse (both pixels of a pair share U and V).
template <class L>
void yuyvToPacked(const uint8_t* src, int width, int height, uint8_t* dst) {
  if (width < 2 || height < 1) return;
  const int pairs = width >> 1;
  for (int r = 0; r < height; ++r) {
    const uint8_t* in = src + size_t{2} * width * r;
    uint8_t* out = dst + size_t{L::kBytes} * width * r;
    for (int k = 0; k < pairs; ++k, in += 4) {
      for (int half = 0; half < 2; ++half, out += L::kBytes) {
        const Rgb p = inverseQ10(in[2 * half], in[1], in[3]);
        out[L::r] = static_cast<uint8_t>(p.r);
        out[L::g] = static_cast<uint8_t>(p.g);
        out[L::b] = static_cast<uint8_t>(p.b);
      }
    }
  }
}

enum class Matrix { kQ10, kDouble };

template <Matrix kM>
Ycc forward(int r, int g, int b) {
  return kM == Matrix::kQ10 ? forwardQ10(r, g, b) : forwardDouble(r, g, b);
}
template <Matrix kM>
Rgb inverse(int y, int u, int v) {
  return kM == Matrix::kQ10 ? inverseQ10(y, u, v) : inverseDouble(y, u, v);
}

template <class L, Matrix kM>
void packedToSemiPlanarWith(const uint8_t* src, int width, int height, uint8_t* dst, bool vFirst) {
  const size_t stride = size_t{L::kBytes} * width;
  uint8_t* chroma = dst + static_cast<size_t>(width) * height;
  for (int r = 0; r < (height >> 1) * 2; r += 2) {
    uint8_t* pair = chroma + static_cast<size_t>(r >> 1) * width;
    for (int c = 0; c < (width >> 1) * 2; c += 2, pair += 2) {
      int usum = 0, vsum = 0;
      for (int k = 0; k < 4; ++k) {
        const int y = r + (k >> 1), x = c + (k & 1);
        const uint8_t* p = src + y * stride + x * L::kBytes;
        const Ycc v = forward<kM>(p[L::r], p[L::g], p[L::b]);
        dst[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(clampByte(v.y));
        usum += clampByte(v.u);
        vsum += clampByte(v.v);
      }
      pair[vFirst ? 1 : 0] = static_cast<uint8_t>(usum >> 2);
      pair[vFirst ? 0 : 1] = static_cast<uint8_t>(vsum >> 2);
    }
  }
}

// Packed pixels to semi-planar 4:2:0: each 2 x 2 block writes four Y and the truncating mean of its
// four U and four V; vFirst stores V before U (NV21). Nothing is written when height < 2.
template <class L>
void packedToSemiPlanar(const uint8_t* src, int width, int height, uint8_t* dst, bool vFirst, Matrix m) {
  if (height < 2 || width < 2) return;
  if (m == Matrix::kQ10)
    packedToSemiPlanarWith<L, Matrix::kQ10>(src, width, height, dst, vFirst);
  else
    packedToSemiPlanarWith<L, Matrix::kDouble>(src, width, height, dst, vFirst);
}

template <class L, int kAlpha, Matrix kM>
void semiPlanarToPackedWith(const uint8_t* src, int width, int height, uint8_t* dst, bool vFirst) {
  const uint8_t* chroma = src + static_cast<size_t>(width) * height;
  const int pairs = width >> 1;
  for (int y = 0; y < (height >> 1) * 2; ++y) {
    const uint8_t* pair = chroma + static_cast<size_t>(y >> 1) * width;
    const uint8_t* luma = src + static_cast<size_t>(y) * width;
    uint8_t* out = dst + static_cast<size_t>(y) * width * L::kBytes;
    for (int k = 0; k < pairs; ++k, pair += 2) {
      const int v = pair[vFirst ? 0 : 1], u = pair[vFirst ? 1 : 0];
      for (int half = 0; half < 2; ++half, out += L::kBytes) {
        const Rgb p = inverse<kM>(luma[2 * k + half], u, v);
        out[L::r] = static_cast<uint8_t>(p.r);
        out[L::g] = static_cast<uint8_t>(p.g);
        out[L::b] = static_cast<uint8_t>(p.b);
        if constexpr (kAlpha >= 0) out[kAlpha] = 255;
      }
    }
  }
}

// Semi-planar 4:2:0 to packed pixels, one chroma pair per 2 x 2 block; an alpha byte of 255 goes to
// position kAlpha when it is >= 0. Nothing is written when height < 2.
template <class L, int kAlpha = -1>
void semiPlanarToPacked(const uint8_t* src, int width, int height, uint8_t* dst, bool vFirst, Matrix m) {
  if (height < 2 || width < 2) return;
  if (m == Matrix::kQ10)
    semiPlanarToPackedWith<L, kAlpha, Matrix::kQ10>(src, width, height, dst, vFirst);
  else
    semiPlanarToPackedWith<L, kAlpha, Matrix::kDouble>(src, width, height, dst, vFirst);
}

}  // namespace lumesse::kernels
