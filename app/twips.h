// Places are designed in twips and kept so; they become device-independent pixels only where
// they are applied, through the layout model's one conversion (halves to even).
#pragma once

#include <QRect>

#include "app/layout_model.h"

namespace vosk {

// A rectangle given in twips, in pixels: each of the four values converted on its own.
inline QRect TwipsToPixels(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

}  // namespace vosk
