// One of the window's picture panels: black, its background image at the top left corner
// (read when the panel is first drawn), and a press of any mouse button on its free area
// moves the whole window.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace vosk {

class PicturePanel : public QWidget {
  Q_OBJECT

 public:
  PicturePanel(const QString& name, const QString& imagePath, QWidget* parent);

  // Moves the window with the pointer until `button` is released: the system's own move
  // where the platform offers one for that button, otherwise by hand from this panel's mouse
  // events.
  void StartWindowDrag(const QPoint& globalPointer, Qt::MouseButton button = Qt::LeftButton);
  bool isMovingByHand() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString imagePath_;
  QPixmap image_;
  bool movingByHand_ = false;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint pointerToWindow_;  // window's top left corner minus the pointer, while moving by hand
};

}  // namespace vosk
