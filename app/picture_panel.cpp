#include "app/picture_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace vosk {

PicturePanel::PicturePanel(const QString& name, const QString& imagePath, QWidget* parent)
    : QWidget(parent), image_(imagePath) {
  setObjectName(name);
  // Every control on the panel inherits this: light captions on the dark picture, olive-drab
  // buttons. A palette rather than a style sheet, so a control's own palette still wins.
  QPalette look = palette();
  look.setColor(QPalette::Window, Qt::black);
  look.setColor(QPalette::WindowText, QColor(0xe6, 0xe0, 0xc6));
  look.setColor(QPalette::Button, QColor(0x55, 0x5e, 0x3b));
  look.setColor(QPalette::ButtonText, QColor(0xf0, 0xea, 0xd0));
  setPalette(look);
}

void PicturePanel::paintEvent(QPaintEvent*) {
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
