// The individual settings panel on Picture2: a player slot's name and ten macros, the five
// player options, the save ("Save Changes") and the settings transfer ("Transfer Settings").
#pragma once

#include <QObject>
#include <array>
#include <string>

#include "gamefolder/installation.h"
#include "players/profile_file.h"
#include "servercfg/server_settings.h"

class QButtonGroup;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace vosk {
class Dialogs;
}

namespace vosk::players {

class PlayerPanel : public QObject {
  Q_OBJECT

 public:
  // `gameFolder` is the editor's GameFolder, set before the first load; `lastRead` its
  // last-read slot texts; `server` the state whose ConfigText the save writes.
  PlayerPanel(QWidget* picture2, const vosk::Installation& installation,
              const std::string& gameFolder, players::SlotTexts& lastRead,
              servercfg::ServerState& server, vosk::Dialogs& dialogs, QObject* parent = nullptr);

  // Reads slot n into the last-read texts and the edit boxes, and selects "Player n".
  void LoadPlayerSlot(int n);
  // "Save Changes": the selected slot's eleven fields, then vosk.cfg with the password lines
  // rewritten.
  void namesave_Click();
  // "Transfer Settings": asks for two player numbers and copies the settings block.
  void TransferSettings();

  // The slot whose option is selected (PlayerSlot).
  int selectedSlot() const;

 private:
  void ShowTexts(const SlotTexts& texts);

  QWidget* picture2_;
  const vosk::Installation& installation_;
  const std::string& gameFolder_;
  SlotTexts& lastRead_;
  servercfg::ServerState& server_;
  vosk::Dialogs& dialogs_;

  QLineEdit* plyr_ = nullptr;
  std::array<QLineEdit*, kMacroCount> macros_{};
  std::array<QRadioButton*, kSlotCount> options_{};
  QButtonGroup* optionGroup_ = nullptr;
  int shownSlot_ = 1;  // the slot whose texts the boxes hold
};

}  // namespace vosk::players
