// The window's size in twips and the two switching rules of the title panel's buttons, plus
// the pixel arithmetic of placing and animating the window. No toolkit here, so the rules can
// be checked exactly.
#pragma once

#include <vector>

namespace vosk {

inline constexpr int kTwipsPerPixel = 15;

inline constexpr int kNarrowWidth = 2580;  // title and server layouts
inline constexpr int kWideWidth = 7790;    // individual layout
inline constexpr int kShortHeight = 1695;  // title and individual layouts
inline constexpr int kTallHeight = 6860;   // server layout
// The designed area of the window, before start-up shrinks it.
inline constexpr int kDesignedWidth = 8160;
inline constexpr int kDesignedHeight = 6870;

// numerator / denominator rounded to the nearest integer, halves to even (denominator > 0).
long long RoundHalfEven(long long numerator, long long denominator);
// Twips to device-independent pixels.
int TwipsToPixels(int twips);

class LayoutModel {
 public:
  LayoutModel() = default;
  LayoutModel(int widthTwips, int heightTwips) : width_(widthTwips), height_(heightTwips) {}

  int width() const { return width_; }
  int height() const { return height_; }
  void SetWidth(int twips) { width_ = twips; }
  void SetHeight(int twips) { height_ = twips; }

  // "Individual Settings": closes the server panel, toggles the individual panel.
  void ApplyRuleA();
  // "Game Server Settings": closes the individual panel (leaving the width one twip short),
  // toggles the server panel.
  void ApplyRuleB();

  bool showsIndividualPanel() const { return width_ >= kWideWidth; }
  bool showsServerPanel() const { return height_ >= kTallHeight; }

 private:
  int width_ = kDesignedWidth;
  int height_ = kDesignedHeight;
};

// Offset in pixels that centres a window of `sizeTwips` on a screen side of `screenPixels`,
// worked out in twips as (screen - window) / 2 and rounded once.
int CenteredOffsetPixels(int screenPixels, int sizeTwips);

// The edge `edge` of a window `size` pixels long, moved inside the stretch of `length` pixels
// from `start` only where the window would leave it; a window longer than the stretch starts
// at its start.
int KeptInside(int edge, int size, int start, int length);

// A rectangle on the screen in pixels, right and bottom exclusive.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Step `step` (1..steps) of the opening animation over the window's rectangle `window`:
// the width grows with its fraction kept, the height rounded, the rectangle centred in the
// window's place or anchored at its top left corner; every edge rounded halves to even.
PixelRect AnimationStepRect(const PixelRect& window, bool centred, int step, int steps);

// The rectangles worth drawing: the distinct ones of all the steps, thinned evenly to at most
// `maxFrames` (at least one), always ending with the last step's rectangle. Empty when
// steps < 1.
std::vector<PixelRect> AnimationFrames(const PixelRect& window, bool centred, int steps,
                                       int maxFrames);

}  // namespace vosk
