#include "Landmark_Tracker/image_process/byte_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

struct Owned {
  caByteImage* img;
  ~Owned() {
    if (img) {
      std::free(img->data);
      std::free(img);
    }
  }
};

TEST(ByteImage, AllocationUsesOrMakesThePixels) {
  unsigned char mine[6];
  Owned a{smAllocByteImage(3, 2, 1, mine)};
  ASSERT_NE(a.img, nullptr);
  EXPECT_EQ(a.img->data, mine);
  a.img->data = nullptr;
  Owned b{smAllocByteImage(5, 4, 3, nullptr)};
  ASSERT_NE(b.img, nullptr);
  EXPECT_NE(b.img->data, nullptr);
  EXPECT_EQ(smAllocByteImage(-1, 4, 3, nullptr), nullptr);
  // 2^22 x 2^21 x 2^21 bytes wrap to 0: no record that claims more pixels than its buffer holds.
  EXPECT_EQ(smAllocByteImage(1 << 22, 1 << 21, 1 << 21, nullptr), nullptr);
  unsigned char tiny[1];
  caByteImage small{2, 2, 1 << 21, tiny};
  EXPECT_EQ(smResize(&small, 1 << 22, 1 << 21, 2), nullptr);
}

TEST(ByteImage, ResizeSamplesFromHalfAPixelIn) {
  std::vector<unsigned char> px(16);
  for (int i = 0; i < 16; ++i) px[i] = static_cast<unsigned char>(10 * i);
  caByteImage src{4, 4, 1, px.data()};
  Owned small{smResize(&src, 2, 2, 0)};
  ASSERT_NE(small.img, nullptr);
  // 16384 + 32768 * 2 = 81920, and 81920 >> 15 = 2: columns and rows 0 and 2.
  EXPECT_EQ(std::vector<unsigned char>(small.img->data, small.img->data + 4),
            (std::vector<unsigned char>{0, 20, 80, 100}));
  Owned big{smResize(&src, 16, 16, 0)};
  EXPECT_EQ(big.img->data[15], 30);  // the last column samples source column 3, never 4
  EXPECT_EQ(big.img->data[16 * 16 - 1], 150);

  Owned bilinear{smResize(&src, 8, 8, 1)};
  // Row 0 sits half-way between source rows 0 and 1 (values i and 40 + i). Output column 1 sits at
  // 16384 + 16384 = source column 1.0, column 2 at 1.5, column 7 at 4.0: the edge repeated.
  EXPECT_EQ(bilinear.img->data[1], 30);
  EXPECT_EQ(bilinear.img->data[2], 35);
  EXPECT_EQ(bilinear.img->data[7], 50);
  Owned blank{smResize(&src, 3, 3, 2)};
  EXPECT_EQ(std::vector<unsigned char>(blank.img->data, blank.img->data + 9),
            std::vector<unsigned char>(9, 0));
}

TEST(ByteImage, GreyAnd565Conversions) {
  unsigned char px[6] = {10, 20, 31, 255, 255, 255};
  caByteImage src{2, 1, 3, px}, grey{}, quant{};
  ConvertRGBtoGray_1(&src, &grey);
  ASSERT_NE(grey.data, nullptr);
  EXPECT_EQ(grey.channels, 1);
  EXPECT_EQ(grey.data[0], 20);  // 61 / 3
  EXPECT_EQ(grey.data[1], 255);
  caConvert888_565_888(&src, &quant);
  ASSERT_NE(quant.data, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(quant.data, quant.data + 6),
            (std::vector<unsigned char>{8, 20, 24, 248, 252, 248}));
  std::free(grey.data);
  std::free(quant.data);

  // A record of one byte per pixel has no three bytes to convert: neither conversion reads past
  // its pixels, and neither gives a plane.
  lumesse::testing::GuardedPlane one(2, 90);
  const caByteImage mono{2, 1, 1, one.data()};
  caByteImage monoGrey{}, monoQuant{};
  ConvertRGBtoGray_1(&mono, &monoGrey);
  caConvert888_565_888(const_cast<caByteImage*>(&mono), &monoQuant);
  EXPECT_EQ(monoGrey.data, nullptr);
  EXPECT_EQ(monoQuant.data, nullptr);
}

TEST(SmallUtilities, VectorsAndSquareRoot) {
  caVec2i v{{0, 0}};
  sfVec2iSetValue(&v, 5, 7);
  EXPECT_EQ(v.v[1], 7);
  sfVec2iSetValue(&v, 0, 3);
  EXPECT_EQ(v.v[0], 3);
  int four[4] = {1, 2, 3, 4};
  caVec4i w{};
  sfVec4iSetValues(&w, four);
  EXPECT_EQ(w.v[3], 4);
  EXPECT_EQ(sfSetVec4i(5, 6, 7, 8).v[2], 7);

  EXPECT_EQ(sfSQRTul(0), 0ul);
  EXPECT_EQ(sfSQRTul(3), 2ul);
  EXPECT_EQ(sfSQRTul(100), 10ul);
  EXPECT_EQ(sfSQRTul(65536), 256ul);
  EXPECT_EQ(sfSQRTul(1ul << 40), 3007362ul);
  for (unsigned long x = 1; x < (1ul << 32); x = x * 3 + 7) {
    const double root = std::sqrt(static_cast<double>(x));
    EXPECT_LE(std::fabs(static_cast<double>(sfSQRTul(x)) - root), 1.0) << x;
  }
}

}  // namespace
