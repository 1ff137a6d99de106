#include "Landmark_Tracker/face_detection/fd_code_run.h"

#include <algorithm>

#include "Landmark_Tracker/face_detection/fd_cascade.h"
#include "Landmark_Tracker/face_detection/fd_over_row.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::fd::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 16-bit lanes hold the sum of 256 scores of -128..127.
constexpr int kClassifiersPerBlock = 256;

// One classifier's scores by the codes in `code`, lane by lane: each of the table's sixteen rows
// of sixteen is looked up by the low nibble, and the code's four high bits choose among the rows,
// a bit at a time, by sign bits.
template <class D, class V>
V scoresByCode(D d, const int8_t* scores, V code) {
  const hn::Repartition<int16_t, D> d16;
  const V low = hn::And(code, hn::Set(d, int8_t{0x0F}));
  // Code bits 4, 5 and 6 moved up to the sign bit; a 16-bit shift keeps each byte's sign bit its own.
  const V bit4 = hn::BitCast(d, hn::ShiftLeft<3>(hn::BitCast(d16, code)));
  const V bit5 = hn::BitCast(d, hn::ShiftLeft<2>(hn::BitCast(d16, code)));
  const V bit6 = hn::BitCast(d, hn::ShiftLeft<1>(hn::BitCast(d16, code)));
  auto row = [&](int r) { return hn::TableLookupBytes(hn::LoadDup128(d, scores + 16 * r), low); };
  auto rows2 = [&](int r) { return hn::IfNegativeThenElse(bit4, row(r + 1), row(r)); };
  auto rows4 = [&](int r) { return hn::IfNegativeThenElse(bit5, rows2(r + 2), rows2(r)); };
  auto rows8 = [&](int r) { return hn::IfNegativeThenElse(bit6, rows4(r + 4), rows4(r)); };
  return hn::IfNegativeThenElse(code, rows8(8), rows8(0));
}

int codeStageSumsOfRun(const uint8_t* classifiers, int count, const int* offsets, const uint8_t* codes, int n,
                       int* sums) {
#if HWY_TARGET == HWY_SCALAR
  return 0;  // a one-lane vector has no halves
#else
  const hn::ScalableTag<uint8_t> d8;
  const hn::Repartition<int8_t, decltype(d8)> di8;
  const hn::Half<decltype(di8)> di8h;
  const hn::Repartition<int16_t, decltype(d8)> d16;
  const hn::Half<decltype(d16)> d16h;
  const hn::Repartition<int32_t, decltype(d8)> d32;
  const int lanes = static_cast<int>(hn::Lanes(d8));
  const int quarter = lanes / 4;
  return overRow(0, n, lanes, [&](int j) {
    const uint8_t* at = codes + 2 * j;
    auto s0 = hn::Zero(d32), s1 = hn::Zero(d32), s2 = hn::Zero(d32), s3 = hn::Zero(d32);
    for (int first = 0; first < count; first += kClassifiersPerBlock) {
      auto low = hn::Zero(d16), high = hn::Zero(d16);
      for (int i = first; i < std::min(count, first + kClassifiersPerBlock); ++i) {
        // The codes of the run's points are the even bytes from the classifier's offset on.
        hn::VFromD<decltype(d8)> code, between;
        hn::LoadInterleaved2(d8, at + offsets[i], code, between);
        const int8_t* scores = classifierScores(classifiers + static_cast<size_t>(i) * kClassifierBytes);
        const auto s = scoresByCode(di8, scores, hn::BitCast(di8, code));
        low = hn::Add(low, hn::PromoteTo(d16, hn::LowerHalf(di8h, s)));
        high = hn::Add(high, hn::PromoteTo(d16, hn::UpperHalf(di8h, s)));
      }
      s0 = hn::Add(s0, hn::PromoteTo(d32, hn::LowerHalf(d16h, low)));
      s1 = hn::Add(s1, hn::PromoteTo(d32, hn::UpperHalf(d16h, low)));
      s2 = hn::Add(s2, hn::PromoteTo(d32, hn::LowerHalf(d16h, high)));
      s3 = hn::Add(s3, hn::PromoteTo(d32, hn::UpperHalf(d16h, high)));
    }
    hn::StoreU(s0, d32, sums + j);
    hn::StoreU(s1, d32, sums + j + quarter);
    hn::StoreU(s2, d32, sums + j + 2 * quarter);
    hn::StoreU(s3, d32, sums + j + 3 * quarter);
  });
#endif
}

int codeRunLanes() {
#if HWY_TARGET == HWY_SCALAR
  return 0;
#else
  return static_cast<int>(hn::Lanes(hn::ScalableTag<uint8_t>()));
#endif
}

}  // namespace lumesse::fd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse::fd {

int codeRunLanes() { return HWY_NAMESPACE::codeRunLanes(); }

int codeStageSumsOfRun(const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR& stage, const int* offsets,
                       const uint8_t* codes, int n, int* sums) {
  return HWY_NAMESPACE::codeStageSumsOfRun(stage.classifiers, stage.count, offsets, codes, n, sums);
}

}  // namespace lumesse::fd
