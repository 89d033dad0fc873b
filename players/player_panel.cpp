/*
 * Builds the edit boxes and radio options for one player slot at a time, and moves texts between
 * those boxes and the stored slots. A click on an option loads that slot into lastRead_ and the
 * boxes; a save goes the other way, from the boxes to the selected slot and then on to the server
 * config. shownSlot_ remembers which slot the boxes hold, so that a failed load can put the
 * selection back. Loads, saves and transfers run inside Guarded, whose result tells a load whether
 * it finished.
 */
#include "players/player_panel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "players/player_slots.h"
#include "servercfg/config_file.h"

namespace vosk::players {
namespace {

// Places in twips inside Picture2.
struct TwipRect {
  int x, y, width, height;
};

constexpr TwipRect kLabel17{120, 120, 615, 255};
constexpr TwipRect kPlyr{720, 120, 1335, 285};
constexpr TwipRect kLabel18{2040, 120, 735, 255};
constexpr int kMacroLeftX = 120;
constexpr int kMacroRightX = 2040;
constexpr int kMacroTopY = 360;
constexpr int kMacroStepY = 240;
constexpr int kMacroWidthTwips = 1935;
constexpr int kMacroHeightTwips = 285;
constexpr int kOptionX = 4080;
constexpr int kOptionTopY = 120;
constexpr int kOptionStepY = 240;
constexpr int kOptionWidthTwips = 975;
constexpr int kOptionHeightTwips = 255;

// Turns twips into pixels at 15 to one by integer division. The places above are multiples of 15,
// so nothing is cut off: kPlyr becomes x 48, y 8, 89 wide and 19 high.
void Place(QWidget* widget, const TwipRect& rect) {
  widget->setGeometry(rect.x / 15, rect.y / 15, rect.width / 15, rect.height / 15);
}

QLabel* MakeBorderedLabel(QWidget* parent, const char* name, const QString& text,
                          const TwipRect& rect) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  Place(label, rect);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, int maxLength, const TwipRect& rect) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  // This counts QString characters, while CheckSlotTexts counts the bytes left after conversion.
  edit->setMaxLength(maxLength);
  Place(edit, rect);
  return edit;
}

// Shows the window again however the command ends.
class ShowAgainOnExit {
 public:
  explicit ShowAgainOnExit(QWidget* window) : window_(window) {}
  ~ShowAgainOnExit() { window_->show(); }
  ShowAgainOnExit(const ShowAgainOnExit&) = delete;
  ShowAgainOnExit& operator=(const ShowAgainOnExit&) = delete;

 private:
  QWidget* window_;
};

}  // namespace

PlayerPanel::PlayerPanel(QWidget* picture2, const vosk::Installation& installation,
                         const std::string& gameFolder, players::SlotTexts& lastRead,
                         servercfg::ServerState& server, vosk::Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      picture2_(picture2),
      installation_(installation),
      gameFolder_(gameFolder),
      lastRead_(lastRead),
      server_(server),
      dialogs_(dialogs) {
  MakeBorderedLabel(picture2, "Label17", QStringLiteral("Name"), kLabel17);
  plyr_ = MakeEdit(picture2, QStringLiteral("plyr"), kNameWidth, kPlyr);
  MakeBorderedLabel(picture2, "Label18", QStringLiteral("-\u00A6- Color"), kLabel18);

  for (int i = 1; i <= kMacroCount; ++i) {
    // Macros 1 to 5 fill the left column and 6 to 10 the right. Macro 7 gets row 1, so it sits at
    // 2040, 600 in twips, or 136, 40 in pixels.
    const int row = (i - 1) % 5;
    const TwipRect rect{i <= 5 ? kMacroLeftX : kMacroRightX, kMacroTopY + kMacroStepY * row,
                        kMacroWidthTwips, kMacroHeightTwips};
    macros_[i - 1] = MakeEdit(picture2, QStringLiteral("mac%1").arg(i), kMacroWidth, rect);
  }

  optionGroup_ = new QButtonGroup(this);
  optionGroup_->setExclusive(true);
  for (int n = 1; n <= kSlotCount; ++n) {
    auto* option = new QRadioButton(QStringLiteral("Player %1").arg(n), picture2);
    option->setObjectName(QStringLiteral("Option%1").arg(n));
    Place(option,
          {kOptionX, kOptionTopY + kOptionStepY * (n - 1), kOptionWidthTwips, kOptionHeightTwips});
    optionGroup_->addButton(option, n);
    options_[n - 1] = option;
    // Qt sends clicked for the user's click but not for setChecked, so selecting an option from
    // code never starts another load. The option is already checked when the load begins.
    connect(option, &QRadioButton::clicked, this, [this, n] { LoadPlayerSlot(n); });
  }
  options_[0]->setChecked(true);
}

int PlayerPanel::selectedSlot() const {
  // checkedId is -1 when no option is checked; slot 1 stands in for it.
  const int id = optionGroup_->checkedId();
  return id >= 1 && id <= kSlotCount ? id : 1;
}

void PlayerPanel::ShowTexts(const SlotTexts& texts) {
  plyr_->setText(ToQString(texts.name));
  for (int i = 0; i < kMacroCount; ++i) macros_[i]->setText(ToQString(texts.macros[i]));
}

void PlayerPanel::LoadPlayerSlot(int n) {
  const bool loaded = Guarded(dialogs_, [&] {
    // The qualified name is needed because the member of the same name hides the free function. If
    // the read throws, lastRead_, the boxes and shownSlot_ keep their old values.
    lastRead_ = players::LoadPlayerSlot(installation_, gameFolder_, n);
    ShowTexts(lastRead_);
    shownSlot_ = n;
  });
  // The selected option always names the slot the boxes show, so a save never writes one
  // slot's texts into another.
  const int selected = loaded ? n : shownSlot_;
  if (selected >= 1 && selected <= kSlotCount) options_[selected - 1]->setChecked(true);
}

void PlayerPanel::namesave_Click() {
  Guarded(dialogs_, [&] {
    SlotTexts shown;
    shown.name = ToBytes(plyr_->text());
    for (int i = 0; i < kMacroCount; ++i) shown.macros[i] = ToBytes(macros_[i]->text());
    // The slot is saved before the config question is asked, so declining to overwrite the config
    // still leaves the player's texts saved.
    SavePlayerSlot(installation_, gameFolder_, selectedSlot(), shown);

    servercfg::RewritePasswordLines(server_);
    if (!MayOverwriteConfig(dialogs_, installation_, server_.config)) return;
    servercfg::SaveConfigText(installation_, server_.config);
  });
}

void PlayerPanel::TransferSettings() {
  QWidget* window = picture2_->window();
  window->hide();
  // Declared outside Guarded, so it lives until the whole command is over, the early return
  // included.
  ShowAgainOnExit showAgain(window);
  Guarded(dialogs_, [&] {
    const auto ask = [&](const QString& prompt) -> std::optional<int> {
      bool cancelled = false;
      const QString answer = dialogs_.AskText(prompt, false, &cancelled);
      if (cancelled) return std::nullopt;
      return ParsePlayerNumber(ToBytes(answer));
    };
    const std::optional<int> source = ask(QStringLiteral("Player's settings to transfer"));
    // A cancelled or invalid first answer skips the second prompt and ends in the same message as
    // a bad target.
    const std::optional<int> target =
        source ? ask(QStringLiteral("Player to transfer settings to")) : std::nullopt;
    if (!source || !target) {
      dialogs_.ShowMessage(QString::fromLatin1(kInvalidPlayerNumber));
      return;
    }
    window->show();
    // The block starts after the tenth macro's 39 bytes, so the copy leaves the target's name and
    // macros alone and the boxes need no reload.
    CopySettingsBlock(installation_, *source, *target);
  });
}

}  // namespace vosk::players
