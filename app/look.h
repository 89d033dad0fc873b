// The window's own colours. Where the look borrows a colour from the system's palette (the
// button face as text on black), a dark palette could make it unreadable, so each such colour
// passes a contrast rule first.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QPalette>

namespace vosk {

// The least contrast ratio taken as readable for text (the usual rule for body text).
inline constexpr double kReadableContrast = 4.5;
// The least contrast ratio for the edge of a control to be seen (the usual rule for shapes).
inline constexpr double kVisibleEdgeContrast = 3.0;
// The text used instead where the system's colour does not read: a light grey (the classic
// button face).
inline const QColor kFixedLightText = QColor(0xc0, 0xc0, 0xc0);

// The contrast ratio of two colours by their relative luminance, from 1 (none) to 21.
double ContrastRatio(const QColor& a, const QColor& b);

// Text drawn in the button face on black (the title label, the check boxes' captions): the
// system's button face where it reads on black, otherwise kFixedLightText.
QColor ButtonFaceOnBlack(const QPalette& system);

// The picture panels' palette, which every control on them inherits: light text on black,
// olive-drab buttons with light captions.
QPalette PanelPalette(QPalette base);

// The colour of a control's edge on `background`: `preferred` where it stands out by
// kVisibleEdgeContrast, otherwise black or white, whichever stands out more.
QColor EdgeColor(const QColor& preferred, const QColor& background);

// A check box whose indicator carries a frame in its caption's colour (EdgeColor on the box's
// background), drawn over whatever the style draws: many styles outline the box in a shade of
// the background, which vanishes on the panels' black.
class FramedCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
// One style for the program on every system (Fusion, which paints the palette's colours), so
// that no platform style (the Windows one draws white button faces) changes the look. Called
// once the QApplication exists, before any widget.
void UseProgramStyle();

}  // namespace vosk
