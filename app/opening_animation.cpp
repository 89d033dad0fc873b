/*
 * Plays a list of rectangles in a borderless widget that takes no input or focus. Start works out
 * the frames, grabs what the screen shows at that place and puts up the overlay with the first
 * frame; each timeout then runs Tick, which passes the next frame on for paintEvent to draw. Once
 * the frames are used up, Tick calls Stop, which clears the frame list and deletes the overlay,
 * and then emits finished.
 */
#include "app/opening_animation.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace vosk {

AnimationOverlay::AnimationOverlay(const QRect& area, const QPixmap& background, const QColor& fill)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      background_(background),
      fill_(fill) {
  setObjectName(QStringLiteral("OpeningAnimationOverlay"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);
  if (background_.isNull()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
  }
  setGeometry(area);
  // An empty rectangle, so a paint before the first SetFrame draws the background alone.
  frame_ = {area.left(), area.top(), area.left(), area.top()};
}

void AnimationOverlay::SetFrame(const PixelRect& frame) {
  frame_ = frame;
  update();
}

void AnimationOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!background_.isNull()) {
    painter.drawPixmap(0, 0, background_);
  } else {
    // Source mode replaces the old pixels; blending a transparent colour over them would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // Frames are in screen pixels, painting in the widget's own: left 140 on an overlay at x 100 is
  // drawn at 40.
  const QRect drawn(frame_.left - x(), frame_.top - y(), frame_.width(), frame_.height());
  if (drawn.width() <= 0 || drawn.height() <= 0) return;
  // Filled, with a one-pixel black line along the inside of its edges.
  painter.fillRect(drawn, Qt::black);
  if (drawn.width() > 2 && drawn.height() > 2)
    painter.fillRect(drawn.adjusted(1, 1, -1, -1), fill_);
}

OpeningAnimator::OpeningAnimator(QObject* parent) : QObject(parent) {
  connect(&timer_, &QTimer::timeout, this, &OpeningAnimator::Tick);
}

OpeningAnimator::~OpeningAnimator() {
  Stop();
}

void OpeningAnimator::Start(const QRect& window, bool centred, int steps, const QColor& fill,
                            QScreen* screen) {
  Stop();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const qreal rate = screen != nullptr && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
  // 60 Hz gives 1000 / 60, rounded to 17 ms, and so at most 500 / 17 = 29 frames.
  interval_ = std::max(1, static_cast<int>(std::lround(1000.0 / rate)));
  const int maxFrames = std::max(1, kAnimationBudgetMs / interval_);
  const PixelRect place{window.left(), window.top(), window.left() + window.width(),
                        window.top() + window.height()};
  frames_ = AnimationFrames(place, centred, steps, maxFrames);
  next_ = 0;
  if (frames_.empty() || window.isEmpty()) {
    frames_.clear();
    // Queued, so finished arrives after Start has returned.
    QTimer::singleShot(0, this, &OpeningAnimator::finished);
    return;
  }
  // Without a compositor a see-through window shows black, so paint what the screen showed.
  QPixmap background;
  if (screen != nullptr) {
    const QRect onScreen = window.translated(-screen->geometry().topLeft());
    background =
        screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
    // A grab of another size, or a failed one, would not cover the overlay; the see-through window
    // is used instead.
    if (background.size() != window.size()) background = QPixmap();
  }
  overlay_ = new AnimationOverlay(window, background, fill);
  overlay_->SetFrame(frames_[next_++]);
  overlay_->show();
  overlay_->raise();
  timer_.start(interval_);
}

void OpeningAnimator::Stop() {
  timer_.stop();
  frames_.clear();
  next_ = 0;
  // The QPointer turns null here, so a second Stop has nothing to delete.
  delete overlay_.data();
}

void OpeningAnimator::Tick() {
  if (next_ < frames_.size()) {
    if (overlay_) overlay_->SetFrame(frames_[next_]);
    ++next_;
    return;
  }
  // Stopped first, so a handler of finished finds the overlay gone and may call Start again.
  Stop();
  emit finished();
}

}  // namespace vosk
