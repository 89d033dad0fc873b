// The window's layout rules and the pixel arithmetic of placing and animating it.
#include "app/layout_model.h"

#include <gtest/gtest.h>

namespace vosk {
namespace {

struct Switch {
  const char* rules;  // applied in order
  int width;
  int height;
};

LayoutModel TitleLayout() {
  return LayoutModel(kNarrowWidth, kShortHeight);
}

LayoutModel Apply(LayoutModel model, const char* rules) {
  for (const char* rule = rules; *rule != '\0'; ++rule) {
    if (*rule == 'A') model.ApplyRuleA();
    if (*rule == 'B') model.ApplyRuleB();
  }
  return model;
}

TEST(LayoutModel, RulesGiveTheLayoutsFromTheTitleLayout) {
  const Switch cases[] = {
      {"A", 7790, 1695},      // individual
      {"AA", 2580, 1695},     // title again
      {"B", 2580, 6860},      // server, same narrow width
      {"BB", 2580, 1695},     // title
      {"AB", 2579, 6860},     // individual -> server narrows one twip short
      {"ABB", 2579, 1695},    // server -> title keeps the short width
      {"ABBA", 7790, 1695},   // and rule A widens it again
      {"ABBAA", 2580, 1695},  // back to the full narrow width
      {"BA", 7790, 1695},     // server -> individual, never wide and tall together
      {"ABA", 7790, 1695},
  };
  for (const Switch& c : cases) {
    const LayoutModel model = Apply(TitleLayout(), c.rules);
    EXPECT_EQ(model.width(), c.width) << c.rules;
    EXPECT_EQ(model.height(), c.height) << c.rules;
    EXPECT_FALSE(model.width() == kWideWidth && model.height() == kTallHeight) << c.rules;
    EXPECT_EQ(model.showsIndividualPanel(), c.width == kWideWidth) << c.rules;
    EXPECT_EQ(model.showsServerPanel(), c.height == kTallHeight) << c.rules;
  }
}

TEST(LayoutModel, ComparesTheTwipsAsSetNotAsPixels) {
  // 7789 twips is also 519 pixels, yet it is not the individual layout: rule A widens it.
  LayoutModel model(7789, 1695);
  model.ApplyRuleA();
  EXPECT_EQ(model.width(), 7790);
  model.SetHeight(6861);
  model.ApplyRuleB();
  EXPECT_EQ(model.height(), 6860);
  EXPECT_EQ(model.width(), 2579);
}

TEST(PixelArithmetic, RoundsHalvesToEven) {
  const struct {
    long long numerator, denominator, expected;
  } cases[] = {{5, 2, 2},  {7, 2, 4},   {3, 2, 2},  {-5, 2, -2}, {-7, 2, -4},
               {-1, 3, 0}, {-2, 3, -1}, {10, 4, 2}, {2, 3, 1},   {0, 7, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(c.numerator, c.denominator), c.expected)
        << c.numerator << "/" << c.denominator;
  }
  EXPECT_EQ(TwipsToPixels(2580), 172);
  EXPECT_EQ(TwipsToPixels(2579), 172);
  EXPECT_EQ(TwipsToPixels(7790), 519);
  EXPECT_EQ(TwipsToPixels(6860), 457);
  EXPECT_EQ(TwipsToPixels(1695), 113);
  EXPECT_EQ(TwipsToPixels(5800), 387);
  EXPECT_EQ(TwipsToPixels(1650), 110);
}

TEST(PixelArithmetic, CentresInTwipsAndRoundsOnce) {
  EXPECT_EQ(CenteredOffsetPixels(800, 2580), 314);  // 4710 twips
  EXPECT_EQ(CenteredOffsetPixels(600, 1695), 244);  // 3652.5 twips = 243.5 px, to even
  EXPECT_EQ(CenteredOffsetPixels(800, 2579), 314);  // 4710.5 twips
  EXPECT_EQ(CenteredOffsetPixels(800, 7790), 140);
  EXPECT_EQ(CenteredOffsetPixels(600, 6860), 71);
  EXPECT_EQ(CenteredOffsetPixels(100, 1695 * 2), -63);  // larger than the screen: off the edge
}

TEST(LayoutModel, ACentredWindowMovesOnlyWhereItWouldLeaveTheAvailableArea) {
  const struct {
    int edge, size, start, length, kept;
  } cases[] = {
      {71, 457, 0, 600, 71},     // inside: the centred place stays
      {71, 457, 100, 500, 100},  // a panel at the top: below it
      {71, 457, 0, 500, 43},     // a panel at the bottom: above it
      // The server layout at 2x scaling on a 900 px screen (450 logical): 457.3 px tall,
      // centred at -4 (-8 device pixels); too tall to fit, so it starts at the top.
      {CenteredOffsetPixels(450, kTallHeight), TwipsToPixels(kTallHeight), 0, 450, 0},
      {-63, 113, 0, 100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeptInside(c.edge, c.size, c.start, c.length), c.kept)
        << c.edge << " " << c.size << " in " << c.start << "+" << c.length;
  }
  EXPECT_EQ(CenteredOffsetPixels(450, kTallHeight), -4);
}

TEST(OpeningAnimation, StepRectanglesFollowTheRoundingRules) {
  const PixelRect window{0, 0, 10, 6};
  // w = 2.5 / 5 / 7.5 / 10 keeps its fraction, h = 1.5 -> 2, 3, 4.5 -> 4, 6.
  const struct {
    int step;
    PixelRect centred;
    PixelRect anchored;
  } cases[] = {
      // x = 3.75 -> 4, x + w = 6.25 -> 6, y = 2, y + h = 4; anchored: 2.5 -> 2.
      {1, {4, 2, 6, 4}, {0, 0, 2, 2}},
      // x = 2.5 -> 2, x + w = 7.5 -> 8, y = 1.5 -> 2, y + h = 4.5 -> 4.
      {2, {2, 2, 8, 4}, {0, 0, 5, 3}},
      // x = 1.25 -> 1, x + w = 8.75 -> 9, y = 1, y + h = 5; anchored: 7.5 -> 8.
      {3, {1, 1, 9, 5}, {0, 0, 8, 4}},
      {4, {0, 0, 10, 6}, {0, 0, 10, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnimationStepRect(window, true, c.step, 4), c.centred) << c.step;
    EXPECT_EQ(AnimationStepRect(window, false, c.step, 4), c.anchored) << c.step;
  }
  // Away from the origin each edge is rounded where it lies: 103.5 -> 104, 108.5 -> 108,
  // 52.5 -> 52, 55.5 -> 56, 103.5 -> 104.
  const PixelRect shifted{101, 51, 111, 57};
  EXPECT_EQ(AnimationStepRect(shifted, true, 2, 4), (PixelRect{104, 52, 108, 56}));
  EXPECT_EQ(AnimationStepRect(shifted, false, 1, 4), (PixelRect{101, 51, 104, 53}));
}

TEST(OpeningAnimation, FramesAreDistinctThinnedAndEndAtFullSize) {
  const PixelRect window{314, 244, 486, 357};  // 172 x 113 centred on 800 x 600
  const std::vector<PixelRect> all = AnimationFrames(window, true, 3500, 100000);
  ASSERT_GT(all.size(), 100u);
  ASSERT_LT(all.size(), 3500u);  // many steps draw the same pixels
  for (std::size_t k = 1; k < all.size(); ++k) EXPECT_FALSE(all[k] == all[k - 1]) << k;
  EXPECT_EQ(all.front(), AnimationStepRect(window, true, 1, 3500));
  EXPECT_EQ(all.back(), window);

  const std::vector<PixelRect> thinned = AnimationFrames(window, true, 3500, 29);
  ASSERT_EQ(thinned.size(), 29u);
  EXPECT_EQ(thinned.back(), window);
  for (std::size_t k = 1; k < thinned.size(); ++k) {
    EXPECT_LE(thinned[k - 1].width(), thinned[k].width());
    EXPECT_LE(thinned[k].left, thinned[k - 1].left);
  }

  EXPECT_TRUE(AnimationFrames(window, true, 0, 29).empty());
  EXPECT_EQ(AnimationFrames(window, false, 1, 0), std::vector<PixelRect>{window});
}

}  // namespace
}  // namespace vosk
