/*
 * Checks the BMP writers and loaders by saving small images, inspecting the bytes on disk and
 * loading them again. A fixture hands out temporary file names and deletes the files after each
 * test, so test bodies only release the pixel buffers they loaded. OpenCV serves as an independent
 * reader and writer, which catches a mistake that a matching writer and loader would hide from
 * each other. The remaining tests cover input that must be refused and images with no columns.
 */
#include "Landmark_Tracker/image_process/bmp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;

class BmpFiles : public ::testing::Test {
 protected:
  // The process id in the name keeps test processes running at the same time off each other's
  // files. The name is recorded before any file exists, so a failed assertion still leads to its
  // removal.
  std::string path(const char* name) {
    std::string p = ::testing::TempDir() + "lumesse_bmp_" + std::to_string(getpid()) + "_" + name;
    made_.push_back(p);
    return p;
  }
  // Names that were never written, or were handed out twice, are harmless here: remove just fails
  // and its result is ignored.
  void TearDown() override {
    for (const auto& p : made_) std::remove(p.c_str());
  }
  // A file that can't be opened gives an empty vector, so the size checks fail rather than the
  // read.
  static std::vector<uint8_t> fileBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> made_;
};

TEST_F(BmpFiles, SmallGreyFileIsPaddedAndReadsBack) {
  uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  std::string p = path("grey.bmp");
  SaveBmpFile_gray_1(caByteImage{3, 2, 1, px}, p.data());
  const auto bytes = fileBytes(p);
  // 54 header bytes, 256 palette entries of 4 bytes and two rows of 3 pixels padded to 4: 54 +
  // 1024 + 8 = 1086.
  ASSERT_EQ(bytes.size(), 1086u);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[10], 0x36);  // pixel rows at 1078
  EXPECT_EQ(bytes[11], 0x04);
  // The bottom row first, each padded with one zero byte.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1078, bytes.end()),
            (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
  caByteImage back{};
  ASSERT_EQ(LoadBmpFile_gray_1(p.data(), &back), 1);
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 2);
  EXPECT_EQ(back.channels, 1);
  EXPECT_EQ(std::vector<uint8_t>(back.data, back.data + 6), std::vector<uint8_t>(px, px + 6));
  std::free(back.data);
}

TEST_F(BmpFiles, OneColourPixelHasAStrideOfFour) {
  uint8_t px[3] = {10, 20, 30};
  std::string p = path("one.bmp");
  SaveBmpFile_rgb_1(caByteImage{1, 1, 3, px}, p.data());
  // No palette at 24 bits: 54 header bytes plus one row of 3 bytes padded to 4.
  EXPECT_EQ(fileBytes(p).size(), 58u);
}

TEST_F(BmpFiles, OpenCvReadsOurFilesAndWeReadItsFiles) {
  // None of these widths is a multiple of 4, so both the grey and the colour rows need padding
  // each time, from 1 to 3 bytes.
  for (int w : {1, 2, 3, 5, 37}) {
    cv::Mat grey(23, w, CV_8UC1), colour(23, w, CV_8UC3);
    fillPattern(grey.data, grey.total(), w);
    fillPattern(colour.data, colour.total() * 3, w + 1);
    std::string g = path("g.bmp"), c = path("c.bmp");
    saveBMPimg(grey.data, w, 23, 1, g.data());
    saveBMPimg(colour.data, w, 23, 3, c.data());
    const cv::Mat greyRead = cv::imread(g, cv::IMREAD_GRAYSCALE),
                  colourRead = cv::imread(c, cv::IMREAD_COLOR);
    ASSERT_FALSE(greyRead.empty());
    ASSERT_FALSE(colourRead.empty());
    // The infinity norm is the largest single difference, so 0 means that every pixel matches.
    EXPECT_EQ(cv::norm(greyRead, grey, cv::NORM_INF), 0.0) << w;
    EXPECT_EQ(cv::norm(colourRead, colour, cv::NORM_INF), 0.0) << w;

    std::string og = path("og.bmp"), oc = path("oc.bmp");
    ASSERT_TRUE(cv::imwrite(og, grey));
    ASSERT_TRUE(cv::imwrite(oc, colour));
    caByteImage a{}, b{};
    ASSERT_EQ(LoadBmpFile_gray_1(og.data(), &a), 1);
    ASSERT_EQ(LoadBmpFile_rgb_1(oc.data(), &b), 1);
    EXPECT_EQ(0, std::memcmp(a.data, grey.data, grey.total())) << w;
    EXPECT_EQ(0, std::memcmp(b.data, colour.data, colour.total() * 3)) << w;
    std::free(a.data);
    std::free(b.data);
  }
}

TEST_F(BmpFiles, WrongDepthShortFilesAndHugeHeadersAreRefused) {
  uint8_t px[12] = {};
  std::string g = path("depth.bmp");
  SaveBmpFile_gray_1(caByteImage{4, 3, 1, px}, g.data());
  caByteImage out{0, 0, 0, nullptr};
  EXPECT_EQ(LoadBmpFile_rgb_1(g.data(), &out), 0);  // an 8-bit file: size and channels set, no pixels
  EXPECT_EQ(out.width, 4);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.channels, 3);
  EXPECT_EQ(out.data, nullptr);

  // The file loses its last stored row: it no longer holds its rows.
  auto bytes = fileBytes(g);
  bytes.resize(bytes.size() - 4);
  std::string shortFile = path("short.bmp");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(shortFile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(LoadBmpFile_gray_1(shortFile.data(), &out), 0);
  EXPECT_EQ(out.data, nullptr);

  // A header that claims 100000 x 100000 pixels over a few bytes allocates nothing and fails.
  bytes[18] = 0xA0, bytes[19] = 0x86, bytes[20] = 0x01, bytes[21] = 0;  // 100000
  // Width and height are little-endian: 0xA0 + 0x86 * 256 + 0x01 * 65536 = 100000.
  bytes[22] = 0xA0, bytes[23] = 0x86, bytes[24] = 0x01, bytes[25] = 0;
  std::string huge = path("huge.bmp");
  std::ofstream(huge, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(LoadBmpFile_gray_1(huge.data(), &out), 0);
  EXPECT_EQ(out.width, 100000);
  EXPECT_EQ(out.data, nullptr);

  char missing[] = "/nonexistent-folder/x.bmp";
  EXPECT_EQ(LoadBmpFile_gray_1(missing, &out), 0);
}

// An image without columns may come without a pixel buffer: its rows are padding alone (none), and
// the file reads back as that many empty rows.
TEST_F(BmpFiles, ImagesWithoutColumnsNeedNoPixels) {
  std::string g = path("empty_g.bmp"), c = path("empty_c.bmp");
  saveBMPimg(nullptr, 0, 3, 1, g.data());
  SaveBmpFile_rgb_1(caByteImage{0, 3, 3, nullptr}, c.data());
  EXPECT_EQ(fileBytes(g).size(), 1078u);
  EXPECT_EQ(fileBytes(c).size(), 54u);
  caByteImage back{};
  ASSERT_EQ(LoadBmpFile_rgb_1(c.data(), &back), 1);
  EXPECT_EQ(back.width, 0);
  EXPECT_EQ(back.height, 3);
  std::free(back.data);
}

TEST_F(BmpFiles, WritersRefuseSizesABmpCannotHold) {
  uint8_t px[4] = {};
  std::string a = path("neg.bmp"), b = path("big.bmp"), c = path("two.bmp"), d = path("grey_as_rgb.bmp");
  SaveBmpFile_gray_1(caByteImage{-2, 2, 1, px}, a.data());
  SaveBmpFile_rgb_1(caByteImage{70000, 70000, 3, px}, b.data());  // 14.7 GB of rows
  saveBMPimg(px, 2, 1, 2, c.data());
  // A grey record holds one byte a pixel, not the three of a 24-bit file: nothing is read past it.
  lumesse::testing::GuardedPlane grey(4);
  SaveBmpFile_rgb_1(caByteImage{2, 2, 1, grey.data()}, d.data());
  // A refused image must not even leave an empty file behind, so opening each path has to fail.
  for (const auto& p : {a, b, c, d}) EXPECT_EQ(std::fopen(p.c_str(), "rb"), nullptr) << p;
}

}  // namespace
