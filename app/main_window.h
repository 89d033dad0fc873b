// Form1: the borderless main window with its three picture panels, the title panel's
// controls, the layouts, the notification-area icon, the opening animation and Form2's
// Options popup menu.
#pragma once

#include <QWidget>

class QMenu;

namespace vosk {

class Dialogs;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The panels, by their control names; other subsystems put their controls on them and
  // find the title panel's controls (Command7, Command9, iptxt) by object name.
  QWidget* picture1() const;
  QWidget* picture2() const;
  QWidget* picture3() const;
  // Form2's `menu`; its actions carry the item names (mgpass, mspass, mchar, msave, mtrans).
  QMenu* optionsMenu() const;

  // Size in twips as last set (the layout rules compare these values exactly).
  int widthTwips() const;
  int heightTwips() const;
  void SetWidthTwips(int twips);   // top left corner stays
  void SetHeightTwips(int twips);  // top left corner stays
  void CenterOnScreen();
  // The growing rectangle from the window's centre (or top left corner), then the window
  // shown and made top-most.
  void OpeningAnimation(bool centred, int steps);
  void MakeTopMost();

 private:
  struct Private;
  Private* d_;
};

}  // namespace vosk
