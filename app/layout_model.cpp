/*
 * Does the window's geometry in whole numbers: unit conversion, the two size toggles, placement on
 * the screen and the rectangles of the opening animation. Fractions are kept as numerator and
 * denominator until one shared rounding function settles them, so no floating point is involved.
 * The frame list is built from the single-step rectangle and then thinned.
 */
#include "app/layout_model.h"

#include <algorithm>

namespace vosk {

// Rounds to nearest, with ties going to the even neighbour: 5/2 gives 2, 7/2 gives 4 and -3/2
// gives -2. The denominator must be positive.
long long RoundHalfEven(long long numerator, long long denominator) {
  long long quotient = numerator / denominator;
  long long remainder = numerator % denominator;
  if (remainder < 0) {  // floor division, so the remainder is in [0, denominator)
    quotient -= 1;
    remainder += denominator;
  }
  const long long twice = 2 * remainder;
  if (twice > denominator || (twice == denominator && quotient % 2 != 0)) quotient += 1;
  return quotient;
}

int TwipsToPixels(int twips) {
  return static_cast<int>(RoundHalfEven(twips, kTwipsPerPixel));
}

// Any width other than the wide one becomes wide, including the one-less-than-narrow width that
// rule B leaves.
void LayoutModel::ApplyRuleA() {
  if (height_ == kTallHeight) height_ = kShortHeight;
  width_ = width_ == kWideWidth ? kNarrowWidth : kWideWidth;
}

void LayoutModel::ApplyRuleB() {
  if (width_ == kWideWidth) width_ = kNarrowWidth - 1;
  height_ = height_ == kTallHeight ? kShortHeight : kTallHeight;
}

int KeptInside(int edge, int size, int start, int length) {
  // The start bound is applied last, so something too large for the span keeps its near edge
  // visible: edge 50, size 300, start 0, length 200 gives 0, not -100.
  return std::max(start, std::min(edge, start + length - size));
}

int CenteredOffsetPixels(int screenPixels, int sizeTwips) {
  // Twice the offset, so that halving and unit conversion share one division and one rounding.
  const long long twiceOffsetTwips =
      static_cast<long long>(screenPixels) * kTwipsPerPixel - sizeTwips;
  return static_cast<int>(RoundHalfEven(twiceOffsetTwips, 2LL * kTwipsPerPixel));
}

PixelRect AnimationStepRect(const PixelRect& window, bool centred, int step, int steps) {
  const long long left = window.left;
  const long long top = window.top;
  const long long W = window.width();
  const long long H = window.height();
  const long long i = step;
  const long long n = steps;
  const long long h = RoundHalfEven(i * H, n);
  PixelRect rect;
  // Each edge is rounded by itself, so the width can be off by one: left 0, W 100, step 1 of 4
  // gives 37.5 and 62.5, rounded to 38 and 62.
  if (centred) {
    // x = left + (W - w) / 2 and x + w = left + (W + w) / 2, with w = i * W / n, over 2n.
    rect.left = static_cast<int>(RoundHalfEven(2 * left * n + W * n - i * W, 2 * n));
    rect.right = static_cast<int>(RoundHalfEven(2 * left * n + W * n + i * W, 2 * n));
    rect.top = static_cast<int>(RoundHalfEven(2 * top + H - h, 2));
    rect.bottom = static_cast<int>(RoundHalfEven(2 * top + H + h, 2));
  } else {
    rect.left = window.left;
    rect.right = static_cast<int>(RoundHalfEven(left * n + i * W, n));
    rect.top = window.top;
    rect.bottom = static_cast<int>(top + h);
  }
  return rect;
}

std::vector<PixelRect> AnimationFrames(const PixelRect& window, bool centred, int steps,
                                       int maxFrames) {
  std::vector<PixelRect> distinct;
  for (int step = 1; step <= steps; ++step) {
    const PixelRect rect = AnimationStepRect(window, centred, step, steps);
    // Neighbouring steps can round to the same rectangle; such repeats would be frames without
    // visible change.
    if (distinct.empty() || !(distinct.back() == rect)) distinct.push_back(rect);
  }
  const std::size_t limit = static_cast<std::size_t>(std::max(1, maxFrames));
  if (distinct.size() <= limit) return distinct;
  std::vector<PixelRect> frames;
  frames.reserve(limit);
  // With 10 rectangles and a limit of 4 this picks indices 2, 4, 7 and 9.
  for (std::size_t k = 1; k <= limit; ++k) {
    // ceil(k * size / limit) - 1: evenly spread, the last one is the last rectangle.
    frames.push_back(distinct[(k * distinct.size() + limit - 1) / limit - 1]);
  }
  return frames;
}

}  // namespace vosk
