// The opening animation's drawing: a frameless, top-most overlay over the window's place that
// shows the growing rectangle, one frame per display refresh, never longer than half a second.
#pragma once

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "app/layout_model.h"

class QScreen;

namespace vosk {

// The upper bound of the whole animation, whatever its number of steps.
inline constexpr int kAnimationBudgetMs = 500;

class AnimationOverlay : public QWidget {
  Q_OBJECT

 public:
  // `area` in screen pixels; `background` is what the screen showed there (may be null, then
  // the overlay is see-through where the rectangle is not).
  AnimationOverlay(const QRect& area, const QPixmap& background, const QColor& fill);
  void SetFrame(const PixelRect& frame);  // screen pixels
  const PixelRect& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap background_;
  QColor fill_;
  PixelRect frame_;
};

class OpeningAnimator : public QObject {
  Q_OBJECT

 public:
  explicit OpeningAnimator(QObject* parent = nullptr);
  ~OpeningAnimator() override;

  // Starts the animation over `window` (screen pixels) on `screen`; `finished` follows once
  // the last frame has been on screen, or at once when there is nothing to draw.
  void Start(const QRect& window, bool centred, int steps, const QColor& fill, QScreen* screen);
  // Ends it without `finished`.
  void Stop();
  bool running() const { return timer_.isActive(); }
  // How long the running animation lasts from its start: one timer interval per frame, the
  // last of them taking the overlay down. Never more than kAnimationBudgetMs.
  int plannedMs() const { return static_cast<int>(frames_.size()) * interval_; }
  AnimationOverlay* overlay() const { return overlay_; }

 signals:
  void finished();

 private:
  void Tick();

  QTimer timer_;
  QPointer<AnimationOverlay> overlay_;
  std::vector<PixelRect> frames_;
  std::size_t next_ = 0;
  int interval_ = 0;
};

}  // namespace vosk
