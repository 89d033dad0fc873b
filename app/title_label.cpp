/*
 * Turns a label's mouse events into the signals hovered and clicked, accepting each event so that
 * it does not pass on to the parent widget. pressed_ carries a left press over to its release,
 * where the click is decided.
 */
#include "app/title_label.h"

#include <QMouseEvent>
#include <QPainter>

namespace vosk {

TitleLabel::TitleLabel(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);  // moves without a button held count as hovering too
}

void TitleLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  QPainter painter(this);
  painter.setPen(Qt::black);
  // The outline reaches one pixel past its rectangle, so on a label 100 wide it is drawn with
  // width 99 to keep the right edge visible.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TitleLabel::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  emit hovered();
}

void TitleLabel::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TitleLabel::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace vosk
