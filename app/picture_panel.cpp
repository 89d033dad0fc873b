#include "app/picture_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/look.h"

namespace vosk {

PicturePanel::PicturePanel(const QString& name, const QString& imagePath, QWidget* parent)
    : QWidget(parent), imagePath_(imagePath) {
  setObjectName(name);
  // Every control on the panel inherits this.
  setPalette(PanelPalette(palette()));
}

void PicturePanel::paintEvent(QPaintEvent*) {
  if (image_.isNull() && !imagePath_.isEmpty()) {
    image_ = QPixmap(imagePath_);
    imagePath_.clear();  // read once, even when it cannot be
  }
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!image_.isNull()) painter.drawPixmap(0, 0, image_);
}

void PicturePanel::mousePressEvent(QMouseEvent* event) {
  // Presses that reach the panel from a control (a plain label passes them on) are not ours.
  if (childAt(event->position().toPoint()) != nullptr) {
    event->ignore();
    return;
  }
  event->accept();
  StartWindowDrag(event->globalPosition().toPoint());
}

void PicturePanel::StartWindowDrag(const QPoint& globalPointer) {
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  if (handle != nullptr && handle->startSystemMove()) return;
  movingByHand_ = true;
  pointerToWindow_ = top->pos() - globalPointer;
}

void PicturePanel::mouseMoveEvent(QMouseEvent* event) {
  if (!movingByHand_) {
    event->ignore();
    return;
  }
  window()->move(event->globalPosition().toPoint() + pointerToWindow_);
}

void PicturePanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!movingByHand_) {
    event->ignore();
    return;
  }
  if (event->buttons() == Qt::NoButton) movingByHand_ = false;
}

}  // namespace vosk
