#include "beauty/warp/face_slimmer_preview.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "beauty/warp/resample_run.h"
#include "beauty/warp/warp_frame.h"

namespace lumesse::warp {

uint32_t previewSlimStrength(int level) {
  const float step = static_cast<float>(level) * 0.115f;
  return static_cast<uint32_t>(std::fma(step, 0.125f, 1.0f) * 4096.0f);
}

namespace {

// The warp is written once in face terms: `along` runs from the eyes towards the chin and `across`
// over the face's width. The horizontal form has along = y, the vertical forms along = x.
struct Axes {
  bool vertical;
  int alongSize;
  int acrossSize;

  int along(const int* p, int i) const { return vertical ? p[2 * i] : p[2 * i + 1]; }
  int across(const int* p, int i) const { return vertical ? p[2 * i + 1] : p[2 * i]; }
};

struct Box {
  int acrossMin, acrossMax, alongMin, alongMax;
};

void include(Box& box, const Axes& ax, const int* p, int i) {
  box.acrossMin = std::min(box.acrossMin, ax.across(p, i));
  box.acrossMax = std::max(box.acrossMax, ax.across(p, i));
  box.alongMin = std::min(box.alongMin, ax.along(p, i));
  box.alongMax = std::max(box.alongMax, ax.along(p, i));
}

Box emptyBox(const Axes& ax) { return {ax.acrossSize, 0, ax.alongSize, 0}; }

struct Anchors {
  int mouthLo, mouthHi;  // mouth corners across
  int nose;              // along anchor
  Box box;
};

// 35 points: the mouth corners, the nose-bridge top, and the box of the eyes, the bridge and the jaw.
Anchors contourAnchors(const Axes& ax, const int* p) {
  Anchors a;
  a.mouthLo = std::min(ax.across(p, 20), ax.across(p, 22));
  a.mouthHi = std::max(ax.across(p, 20), ax.across(p, 22));
  a.nose = ax.along(p, landmark::kNoseBridgeTop);
  a.box = emptyBox(ax);
  for (int i = 6; i <= 14; ++i) include(a.box, ax, p, i);
  for (int i = 26; i <= 34; ++i) include(a.box, ax, p, i);
  return a;
}

// 13 key points: the box of the key points, widened by the head angles towards the jaw and the
// side that the head turns from.
Anchors keyPointAnchors(const Axes& ax, const int* p, bool chinForward, const strGQFaceLandMark& face) {
  constexpr int kMouthLeft = 10, kMouthRight = 11, kBetweenEyes = 4;
  Anchors a;
  a.mouthLo = std::min(ax.across(p, kMouthLeft), ax.across(p, kMouthRight));
  a.mouthHi = std::max(ax.across(p, kMouthLeft), ax.across(p, kMouthRight));
  a.nose = ax.vertical ? (p[2 * kMouthLeft] + p[2 * kMouthRight] + 1) / 2 : p[2 * kBetweenEyes + 1];
  a.box = emptyBox(ax);
  for (int i = 0; i < kKeyPointCount; ++i) include(a.box, ax, p, i);

  const int ext = static_cast<int>(pointDistance(p, 0, 2) / 1.5);
  const int g = static_cast<int>(static_cast<float>(a.box.alongMax - a.box.alongMin) * 0.7f);
  const double cosPitch = std::cos(static_cast<double>(face.pitch));
  const int reach = truncToInt(face.pitch < 0.0f ? g * cosPitch : g / cosPitch);
  const float yaw = ax.vertical ? face.yaw * 0.5f : face.yaw;
  const double c2 = std::cos(static_cast<double>(yaw)) * std::cos(static_cast<double>(yaw));
  const bool maxGetsNarrow = (chinForward == (face.yaw >= 0.0f)) != ax.vertical;
  const double toMax = maxGetsNarrow ? ext * c2 : ext / c2;
  const double toMin = maxGetsNarrow ? ext / c2 : ext * c2;
  a.box.acrossMax = truncToInt(a.box.acrossMax + toMax);
  a.box.acrossMin = truncToInt(a.box.acrossMin - toMin);
  if (chinForward) {
    a.box.alongMax += reach;
  } else {
    a.box.alongMin -= reach;
  }
  a.box.acrossMin = std::max(a.box.acrossMin, 0);
  a.box.alongMin = std::max(a.box.alongMin, 0);
  a.box.acrossMax = std::min(a.box.acrossMax, ax.acrossSize - 1);
  a.box.alongMax = std::min(a.box.alongMax, ax.alongSize - 1);
  return a;
}

enum class Zone : uint8_t { kFadeIn, kFull, kFadeOut };

// Everything one along line needs: the band edges, the ramp slope beyond them and the zone.
struct BandLine {
  int lb, rb;
  uint32_t slope;
  Zone zone;
  uint32_t weight;  // Q12 fade-in t or fade-out r
};

struct Layout {
  Axes ax;
  int mouthLo, mouthHi;
  int acrossMin, acrossMax;
  int acrossMargin;
  int anchor, chin;  // anchor line and the sign of the chin direction
  int first, last;   // along lines warped
  int band, fadeIn, fadeOut;
  int start, end;  // across extent
  uint32_t slimQ;

  BandLine line(int t) const {
    const int d = chin * (t - anchor);
    const int e = std::min(d, band) / 3;
    BandLine l{acrossMin + e, acrossMax - e,
               ((slimQ - kQ12One) * kQ12One) / static_cast<uint32_t>(e + acrossMargin), Zone::kFull, 0};
    if (d < fadeIn) {
      l.zone = Zone::kFadeIn;
      l.weight = static_cast<uint32_t>(d * kQ12One / fadeIn);
    } else if (d > band) {
      l.zone = Zone::kFadeOut;
      l.weight = static_cast<uint32_t>((d - band) * kQ12One) / static_cast<uint32_t>(fadeOut);
    }
    return l;
  }

  // Q12 source across position of across position u on a line, scaled about the nearer mouth corner.
  int32_t source(const BandLine& l, int u) const {
    uint32_t s = slimQ;
    if (u < l.lb) {
      s -= (l.slope * static_cast<uint32_t>(l.lb - u)) >> kQ12Shift;
    } else if (u > l.rb) {
      s -= (l.slope * static_cast<uint32_t>(u - l.rb)) >> kQ12Shift;
    }
    if (l.zone == Zone::kFadeIn) {
      s = kQ12One + ((l.weight * (s - kQ12One)) >> kQ12Shift);
    } else if (l.zone == Zone::kFadeOut) {
      s -= ((s - kQ12One) * l.weight) >> kQ12Shift;
    }
    const int32_t scale = static_cast<int32_t>(s);
    if (u < mouthLo) return std::max(0, mouthLo * kQ12One + (u - mouthLo) * scale);
    return std::min((ax.acrossSize - 1) * kQ12One, mouthHi * kQ12One + (u - mouthHi) * scale);
  }

  // The same for the n across positions from u0, all on one side of the mouth.
  template <Zone kZone>
  void sources(const BandLine l, int u0, int n, int32_t* out) const {
    const bool left = u0 < mouthLo;
    const int32_t corner = left ? mouthLo : mouthHi;
    const int32_t limit = (ax.acrossSize - 1) * kQ12One;
    for (int i = 0; i < n; ++i) {
      const int u = u0 + i;
      const uint32_t dropLeft = u < l.lb ? (l.slope * static_cast<uint32_t>(l.lb - u)) >> kQ12Shift : 0;
      const uint32_t dropRight =
          u >= l.lb && u > l.rb ? (l.slope * static_cast<uint32_t>(u - l.rb)) >> kQ12Shift : 0;
      uint32_t s = slimQ - dropLeft - dropRight;
      if constexpr (kZone == Zone::kFadeIn) s = kQ12One + ((l.weight * (s - kQ12One)) >> kQ12Shift);
      if constexpr (kZone == Zone::kFadeOut) s -= ((s - kQ12One) * l.weight) >> kQ12Shift;
      const int32_t m = corner * kQ12One + (u - corner) * static_cast<int32_t>(s);
      out[i] = left ? std::max(0, m) : std::min(limit, m);
    }
  }
  void sources(const BandLine& l, int u0, int n, int32_t* out) const {
    switch (l.zone) {
      case Zone::kFadeIn:
        return sources<Zone::kFadeIn>(l, u0, n, out);
      case Zone::kFull:
        return sources<Zone::kFull>(l, u0, n, out);
      case Zone::kFadeOut:
        return sources<Zone::kFadeOut>(l, u0, n, out);
    }
  }

  // Across positions that are rewritten: both sides of the mouth, inside the extent.
  bool rewritten(int u) const { return u > start && u < end && (u < mouthLo || u > mouthHi); }
  int leftEnd() const { return std::min(mouthLo, end); }       // first across position past the left side
  int rightStart() const { return std::max(mouthHi, start); }  // last across position before the right side

  // Image rectangle of the warp and the copy that holds every source it samples.
  PixelRect warpRect() const {
    return ax.vertical ? PixelRect{first, start, last, end} : PixelRect{start, first, end, last};
  }
  PixelRect copyRect(int width, int height) const {
    // A source moves away from its side's mouth corner, which may lie beyond the extent.
    const int reach = std::max(mouthLo - start, end - mouthHi);
    const int spill =
        static_cast<int>(((slimQ - kQ12One) * static_cast<uint32_t>(std::max(reach, 0))) >> 12) + 1;
    const PixelRect wide =
        ax.vertical ? grow(warpRect(), 0, spill, width, height) : grow(warpRect(), spill, 0, width, height);
    return copyRegionAround(wide, width, height);
  }
};

bool layOut(bool vertical, int width, int height, int orientation, const strGQFaceLandMark* face,
            const int* p, int level, Layout& g) {
  if (face == nullptr || face->view != kHeadPoseFrontal || !usableLevel(level)) return false;
  const bool keyPoints = face->numPoints == kKeyPointCount;
  if (!usablePoints(p, keyPoints ? kKeyPointCount : kContourPointCount)) return false;
  g.ax = {vertical, vertical ? width : height, vertical ? height : width};
  const bool chinForward = orientation == (vertical ? kFrameTopsLeft : kFrameUpright);
  const Anchors a = keyPoints ? keyPointAnchors(g.ax, p, chinForward, *face) : contourAnchors(g.ax, p);
  const Box& box = a.box;
  const int alongLen = box.alongMax - box.alongMin;
  const int marginAlong = alongLen / 30;
  g.acrossMargin = (box.acrossMax - box.acrossMin) / 30;
  if (marginAlong < 2 || g.acrossMargin < 2) return false;
  const int f = alongLen / 5;
  g.chin = chinForward ? 1 : -1;
  g.anchor = a.nose + g.chin * f;
  const int alongMax = std::min(box.alongMax, g.ax.alongSize - 1);
  if (chinForward) {
    g.first = std::max({g.anchor + 1, box.alongMin, 0});
    g.last = std::min(box.alongMax + marginAlong, g.ax.alongSize - 1);
    g.band = (box.alongMax - f) - g.anchor;
  } else {
    g.first = std::max(box.alongMin - marginAlong, 0);
    g.last = alongMax < g.anchor ? alongMax : g.anchor - 1;
    g.band = g.anchor - (box.alongMin + f);
  }
  g.fadeOut = f + marginAlong;
  g.start = std::max(box.acrossMin - g.acrossMargin, 0);
  g.end = std::min(box.acrossMax + g.acrossMargin, g.ax.acrossSize - 1);
  g.fadeIn = g.band > 2 * f ? 2 * f : g.band - 1;
  if (g.fadeIn < 1 || g.first > g.last) return false;
  g.mouthLo = a.mouthLo;
  g.mouthHi = a.mouthHi;
  g.acrossMin = box.acrossMin;
  g.acrossMax = box.acrossMax;
  g.slimQ = previewSlimStrength(level);
  return true;
}

// Buffers and layout come by value: byte stores into the frame could otherwise alias them.
void slimHorizontal(const Nv21Pair b, const Layout g) {
  int32_t src[kRunLength];
  for (int y = g.first; y <= g.last; ++y) {
    const BandLine l = g.line(y);
    for (const auto& [from, to] :
         {std::pair{g.start + 1, g.leftEnd()}, std::pair{g.rightStart() + 1, g.end}}) {
      for (int x = from; x < to; x += kRunLength) {
        const int n = std::min(kRunLength, to - x);
        g.sources(l, x, n, src);
        resampleRun<Tap::kRow, RunDirection::kAlongRow>(b, x, y, n, src, nullptr);
      }
    }
  }
}

// Vertical form: lines are columns and the scan runs by image rows. The rewritten pixels fill
// two rectangles apart by the mouth rows, so tiles whose edges fall on even rows and columns, each
// scanned by rows, leave every pixel and chroma pair as one scan of the whole would.
void slimVertical(const Nv21Pair b, const Layout g, const BandLine* lines) {
  constexpr int kCols = 32, kRows = 64;
  for (int y0 = g.start + 1; y0 < g.end;) {
    const int y1 = std::min(g.end - 1, (y0 & ~1) + kRows - 1);
    for (int x0 = g.first; x0 <= g.last;) {
      const int x1 = std::min(g.last, (x0 & ~1) + kCols - 1);
      int32_t tile[kRows][kCols];
      int32_t column[kRows];
      for (int x = x0; x <= x1; ++x) {
        g.sources(lines[x - g.first], y0, std::min(y1, g.leftEnd() - 1) - y0 + 1, column);
        if (y1 > g.rightStart()) {
          const int from = std::max(y0, g.rightStart() + 1);
          g.sources(lines[x - g.first], from, y1 - from + 1, column + (from - y0));
        }
        for (int r = 0; r <= y1 - y0; ++r) {
          if (g.rewritten(y0 + r)) tile[r][x - x0] = column[r];
        }
      }
      for (int y = y0; y <= y1; ++y) {
        if (g.rewritten(y))
          resampleRun<Tap::kColumn, RunDirection::kAlongRow>(b, x0, y, x1 - x0 + 1, nullptr, tile[y - y0]);
      }
      x0 = x1 + 1;
    }
    y0 = y1 + 1;
  }
}

// Sources for the columns first, first + 4, ... and those after the last of them, kept in the map
// row; columns between two listed ones lie on the straight line between their sources.
void slimVerticalResized(const Nv21Pair b, uint32_t* map, const Layout g, const size_t listed,
                         const BandLine* lines) {
  const int groups = (g.last - g.first) / 4;
  for (int y = g.start + 1; y < g.end; ++y) {
    if (!g.rewritten(y)) continue;
    int32_t* row = reinterpret_cast<int32_t*>(map + static_cast<size_t>(y) * b.width);
    for (size_t k = 0; k < listed; ++k) row[k] = g.source(lines[k], y);
    RowWriter out(b, y);
    for (int gi = 0; gi < groups; ++gi) {
      const int32_t m0 = row[gi];
      const int32_t delta = (row[gi + 1] - m0) / 4;
      for (int j = 0; j < 4; ++j) {
        out.put(g.first + 4 * gi + j, Tap::kColumn, 0, m0 + j * delta);
      }
    }
    for (int x = g.first + 4 * groups; x <= g.last; ++x) {
      out.put(x, Tap::kColumn, 0, row[groups + (x - g.first - 4 * groups)]);
    }
  }
}

enum class Form { kHorizontal, kVertical, kVerticalResized };

void slimPreview(Form form, unsigned char* frame, unsigned char* work, uint32_t* map, int width, int height,
                 int orientation, const strGQFaceLandMark* face, const int* points, int level) {
  if (!usableFrame(frame, work, width, height)) return;
  if (form == Form::kVerticalResized && map == nullptr) return;
  Layout g;
  if (!layOut(form != Form::kHorizontal, width, height, orientation, face, points, level, g)) return;
  const Nv21Pair b{frame, work, width, height};
  try {
    std::vector<int> columns;
    std::vector<BandLine> lines;
    if (form == Form::kVerticalResized) {
      for (int x = g.first; x <= g.last; x += 4) columns.push_back(x);
      for (int x = columns.back() + 1; x <= g.last; ++x) columns.push_back(x);
      for (int x : columns) lines.push_back(g.line(x));
    } else if (form == Form::kVertical) {
      for (int x = g.first; x <= g.last; ++x) lines.push_back(g.line(x));
    }
    copyToWork(b, g.copyRect(width, height));
    if (form == Form::kHorizontal) {
      slimHorizontal(b, g);
    } else if (form == Form::kVertical) {
      slimVertical(b, g, lines.data());
    } else {
      slimVerticalResized(b, map, g, columns.size(), lines.data());
    }
  } catch (const std::bad_alloc&) {
    // Without room for the line table the face is left as it is.
  }
}

}  // namespace
}  // namespace lumesse::warp

using lumesse::warp::Form;
using lumesse::warp::slimPreview;

void faceSlimmer_preview_horizontal(unsigned char* frame, unsigned char* work, uint32_t* map, int width,
                                    int height, int orientation, strGQFaceLandMark* face, int* points,
                                    int level) {
  slimPreview(Form::kHorizontal, frame, work, map, width, height, orientation, face, points, level);
}

void faceSlimmer_preview_vertical(unsigned char* frame, unsigned char* work, uint32_t* map, int width,
                                  int height, int orientation, strGQFaceLandMark* face, int* points,
                                  int level) {
  slimPreview(Form::kVertical, frame, work, map, width, height, orientation, face, points, level);
}

void faceSlimmer_preview_vertical_resize(unsigned char* frame, unsigned char* work, uint32_t* map, int width,
                                         int height, int orientation, strGQFaceLandMark* face, int* points,
                                         int level) {
  slimPreview(Form::kVerticalResized, frame, work, map, width, height, orientation, face, points, level);
}
