/*
 * Decides whether one colour stays visible against another and paints the check box frame
 * accordingly. The contrast decisions go through ContrastRatio, which compares relative
 * luminances; a colour below its threshold gives way to a fixed light grey or to black or white.
 * PanelPalette and UseProgramStyle supply the base look those colours are drawn with.
 */
#include "app/look.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>

namespace vosk {
namespace {

double Channel(double value) {
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) +
         0.0722 * Channel(rgb.blueF());
}

}  // namespace

// The larger luminance goes on top, so the order of the arguments does not matter. The 0.05 keeps
// the division defined for black: white on black gives 1.05 / 0.05 = 21, equal colours give 1.
double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ButtonFaceOnBlack(const QPalette& system) {
  const QColor face = system.color(QPalette::Active, QPalette::Button);
  return ContrastRatio(face, Qt::black) >= kReadableContrast ? face : kFixedLightText;
}

QColor EdgeColor(const QColor& preferred, const QColor& background) {
  if (ContrastRatio(preferred, background) >= kVisibleEdgeContrast) return preferred;
  const QColor white(Qt::white);
  const QColor black(Qt::black);
  return ContrastRatio(white, background) >= ContrastRatio(black, background) ? white : black;
}

void FramedCheckBox::paintEvent(QPaintEvent* event) {
  QCheckBox::paintEvent(event);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  QPainter painter(this);
  painter.setPen(
      EdgeColor(palette().color(QPalette::WindowText), palette().color(backgroundRole())));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws an outline one pixel wider and taller than the rectangle, so both sides
  // shrink by one to stay inside the indicator.
  painter.drawRect(indicator.adjusted(0, 0, -1, -1));
}

QPalette PanelPalette(QPalette base) {
  // A palette rather than a style sheet, so a control's own palette still wins.
  base.setColor(QPalette::Window, Qt::black);
  base.setColor(QPalette::WindowText, QColor(0xe6, 0xe0, 0xc6));
  base.setColor(QPalette::Button, QColor(0x55, 0x5e, 0x3b));
  base.setColor(QPalette::ButtonText, QColor(0xf0, 0xea, 0xd0));
  return base;
}

void UseProgramStyle() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

}  // namespace vosk
