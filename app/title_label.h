// Label19 on the title panel: reports every mouse move over it and a click on it, and draws
// its one-pixel black border.
#pragma once

#include <QLabel>

namespace vosk {

class TitleLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TitleLabel(QWidget* parent);

 signals:
  void hovered();
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace vosk
