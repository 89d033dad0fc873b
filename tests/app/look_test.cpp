// The look's contrast rule: the system's button face as text on black where it reads there,
// a fixed light text where a dark palette would make it vanish; and the panels' buttons
// painted in the look's colours whatever the platform's style.
#include "app/look.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QPushButton>

namespace vosk {
namespace {

QPalette WithButtonFace(const QColor& face) {
  QPalette palette;
  palette.setColor(QPalette::Button, face);
  return palette;
}

TEST(Look, ContrastRatioRunsFromOneToTwentyOne) {
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::black), 1.0);
  EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), ContrastRatio(Qt::black, Qt::white));
  // Mid grey against black, by the sRGB luminance formula.
  EXPECT_NEAR(ContrastRatio(QColor(0x80, 0x80, 0x80), Qt::black), 5.32, 0.01);
}

TEST(Look, ButtonFaceOnBlackKeepsAReadableFaceAndReplacesADarkOne) {
  const struct {
    QColor face;
    QColor shown;
  } cases[] = {
      {QColor(0xef, 0xef, 0xef), QColor(0xef, 0xef, 0xef)},  // a light desktop: its own face
      {QColor(0xd4, 0xd0, 0xc8), QColor(0xd4, 0xd0, 0xc8)},  // the classic face
      {QColor(0x80, 0x80, 0x80), QColor(0x80, 0x80, 0x80)},  // grey still reads (5.3 : 1)
      {QColor(0x70, 0x70, 0x70), kFixedLightText},           // just under the rule (4.2 : 1)
      {QColor(0x35, 0x35, 0x35), kFixedLightText},           // a dark desktop
      {QColor(Qt::black), kFixedLightText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ButtonFaceOnBlack(WithButtonFace(c.face)), c.shown) << c.face.name().toStdString();
  }
  EXPECT_GE(ContrastRatio(kFixedLightText, Qt::black), kReadableContrast);
}

TEST(Look, EdgeColorKeepsAVisibleEdgeAndReplacesALostOne) {
  const struct {
    QColor preferred;
    QColor background;
    QColor edge;
  } cases[] = {
      {kFixedLightText, Qt::black, kFixedLightText},
      {QColor(0x5a, 0x5a, 0x5a), Qt::black, QColor(0x5a, 0x5a, 0x5a)},  // 3.0 : 1, just enough
      {QColor(0x35, 0x35, 0x35), Qt::black, Qt::white},                 // a dark outline on black
      {QColor(0xe0, 0xe0, 0xe0), Qt::white, Qt::black},                 // a light one on white
  };
  for (const auto& c : cases) {
    const QColor edge = EdgeColor(c.preferred, c.background);
    EXPECT_EQ(edge, c.edge) << c.preferred.name().toStdString();
    EXPECT_GE(ContrastRatio(edge, c.background), kVisibleEdgeContrast);
  }
}

// The Windows style paints button faces white and leaves the light captions unreadable; the
// program's style paints the panel's olive. The test main applies it, as main() does.
TEST(Look, PanelButtonsShowTheLooksFaceAndAReadableCaption) {
  const QPalette panel = PanelPalette(QPalette());
  QPushButton button(QStringLiteral("Direct IP"));
  button.setPalette(panel);
  button.resize(160, 40);
  const QImage image = button.grab().toImage();
  const QColor olive = panel.color(QPalette::Button);
  // Left of the caption, clear of the frame.
  const QColor face = image.pixelColor(image.width() / 8, image.height() / 2);
  EXPECT_NEAR(face.red(), olive.red(), 0x20) << face.name().toStdString();
  EXPECT_NEAR(face.green(), olive.green(), 0x20) << face.name().toStdString();
  EXPECT_NEAR(face.blue(), olive.blue(), 0x20) << face.name().toStdString();
  // The usual 3 : 1 for controls' text (a white face gives about 1.2 : 1).
  EXPECT_GE(ContrastRatio(face, panel.color(QPalette::ButtonText)), 3.0);
}

}  // namespace
}  // namespace vosk
