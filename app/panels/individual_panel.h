// The individual settings panel on Picture2: a player slot's name and ten macros, the five
// player options, "Save Changes" and "Transfer Settings". Each command reads the controls,
// calls one session operation and shows what it gives back.
#pragma once

#include <QObject>
#include <array>

#include "players/profile_file.h"
#include "session/session.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace vosk {

class Dialogs;
class SaveLock;
namespace session {
class Session;
}

class IndividualPanel : public QObject {
  Q_OBJECT

 public:
  // Builds the controls on picture2. `dialogs` are the window's (each dialog shown with the
  // window hidden).
  IndividualPanel(QWidget* picture2, session::Session& session, Dialogs& dialogs,
                  QObject* parent = nullptr);

  // Reads slot n into the edit boxes and selects "Player n".
  void LoadPlayerSlot(int n);
  // "Save Changes" (the menu item's handler): the selected slot's eleven fields and vosk.cfg
  // with the password lines rewritten, through SaveIndividualSettings.
  void namesave_Click();
  // "Transfer Settings": asks for two player numbers and copies the settings block.
  void TransferSettings();

  // The slot whose option is selected (PlayerSlot).
  int selectedSlot() const;
  // Label18 "-¦- Color", the caption of the crosshair list beside it.
  QLabel* colorCaption() const { return label18_; }

 signals:
  // "Save Changes" read vosk.cfg again instead (the user chose Reload): the server settings
  // shown are to be replaced by the session's.
  void serverSettingsReloaded();

 private:
  void ShowTexts(const players::SlotTexts& texts);
  void SaveHoldingLock(const session::OutsideChangeQuestion& ask);

  session::Session& session_;
  Dialogs& dialogs_;
  SaveLock* saveLock_;  // each save holds the installation's lock

  QLabel* label18_ = nullptr;
  QLineEdit* plyr_ = nullptr;
  std::array<QLineEdit*, players::kMacroCount> macros_{};
  std::array<QRadioButton*, players::kSlotCount> options_{};
  QButtonGroup* optionGroup_ = nullptr;
  int shownSlot_ = 1;  // the slot whose texts the boxes hold
};

}  // namespace vosk
