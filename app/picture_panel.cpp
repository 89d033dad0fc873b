#include "app/picture_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "app/look.h"
#include "app/window_platform.h"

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
  StartWindowDrag(event->globalPosition().toPoint(), event->button());
}

void PicturePanel::StartWindowDrag(const QPoint& globalPointer, Qt::MouseButton button) {
  QWidget* top = window();
  QWindow* handle = top->windowHandle();
  // The system's move on X11 ends at the left button's release only; other buttons move by
  // hand where the program can place its window. Where it cannot, the system's move is all
  // there is.
  const bool systemMove = button == Qt::LeftButton || !PlatformPlacesWindows();
  if (systemMove && handle != nullptr && handle->startSystemMove()) return;
  movingByHand_ = true;
  dragButton_ = button;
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
  if (event->button() == dragButton_ || event->buttons() == Qt::NoButton) movingByHand_ = false;
}

bool PicturePanel::isMovingByHand() const {
  return movingByHand_;
}

}  // namespace vosk
