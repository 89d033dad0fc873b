/*
 * Builds the server settings' controls from ServerSettingTable and carries values between them and
 * ShownSettings. The constructor stores each control under its table row, and ReadControls and
 * WriteControls walk the same rows, telling the controls apart by their Qt class. Load fills the
 * controls from the stored settings; Save reads them, hands the values on and writes them back.
 * The login and squad passwords are read from the shared ServerState instead, and are changed
 * through a prompt.
 */
#include "servercfg/server_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QValidator>
#include <QWidget>
#include <algorithm>

#include "app/dialogs.h"
#include "app/qt_text.h"

namespace vosk::servercfg {
namespace {

// Places are kept in twips and turned into pixels only here.
QRect Twips(int left, int top, int width, int height) {
  // 15 twips make one pixel, at 96 pixels to the inch; the division drops any remainder, so 315
  // gives 21.
  return QRect(left / 15, top / 15, width / 15, height / 15);
}

constexpr int kRowTop = 120;
// A step is 16 pixels and a caption 17 high, so the frames of neighbouring captions overlap by one
// pixel.
constexpr int kRowStep = 240;
// The constructor takes one top for each switch row, in table order and without a bounds check, so
// a table with more switch rows needs more tops here.
constexpr int kCheckBoxTops[] = {3720, 3960, 4200, 4440};

QLabel* MakeCaption(QWidget* panel, const ServerSetting& setting, int top) {
  auto* label = new QLabel(QString::fromLatin1(setting.caption), panel);
  label->setGeometry(Twips(120, top, 735, 255));
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  // A child widget otherwise lets its parent show through, and the Window colour set below would
  // not be painted.
  label->setAutoFillBackground(true);
  const QPalette system = QApplication::palette();
  QPalette look = label->palette();
  look.setColor(QPalette::Window, system.color(QPalette::Base));
  look.setColor(QPalette::WindowText, system.color(QPalette::Text));
  label->setPalette(look);
  return label;
}

QComboBox* MakeList(QWidget* parent, const ServerSetting& setting, const QRect& place) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(setting.control));
  list->setGeometry(place);
  list->setEditable(true);
  // The entries are fixed; a typed text is a value, not a new entry.
  list->setInsertPolicy(QComboBox::NoInsert);
  for (const char* entry : setting.entries) list->addItem(QString::fromLatin1(entry));
  // Adding the first entry to an empty list selects it. The selection is cleared before the
  // initial text is set, because changing the index also changes the edit text.
  list->setCurrentIndex(-1);
  list->setEditText(QString::fromLatin1(setting.initialText));
  return list;
}

// Typing never makes a text longer than its box allows. A stored value that is longer is
// still shown whole (a length limit would cut it); shortening it brings the limit back down.
class BoxLengthValidator : public QValidator {
 public:
  BoxLengthValidator(int boxLength, QObject* parent)
      : QValidator(parent), boxLength_(boxLength), ceiling_(boxLength) {}

  // The longest text allowed from now on: the box's length, or a longer text just shown.
  void Allow(qsizetype length) const { ceiling_ = std::max<qsizetype>(boxLength_, length); }

  // The ceiling follows a long text down but never below the box's length. With a box of 15 and a
  // stored text of 20, a 21st character is refused; after deleting to 18 a 19th is still accepted
  // only if the ceiling allows it, which is now 18, so it is refused too.
  State validate(QString& input, int&) const override {
    if (input.size() > ceiling_) return Invalid;
    ceiling_ = std::max<qsizetype>(boxLength_, input.size());
    return Acceptable;
  }

 private:
  qsizetype boxLength_;
  // Mutable because QValidator declares validate const, and QLineEdit hands its validator back as
  // a const pointer, through which WriteControls calls Allow.
  mutable qsizetype ceiling_;
};

QLineEdit* MakeBox(QWidget* panel, const ServerSetting& setting, int top) {
  auto* box = new QLineEdit(panel);
  box->setObjectName(QString::fromLatin1(setting.control));
  box->setGeometry(Twips(840, top, 1575, 285));
  // The box owns its validator. WriteControls casts the validator of every line edit to this type
  // unchecked, so a line edit among the controls must have one.
  box->setValidator(new BoxLengthValidator(setting.boxLength, box));
  if (setting.kind == SettingKind::kPassword) box->setEchoMode(QLineEdit::Password);
  return box;
}

QCheckBox* MakeCheckBox(QWidget* panel, const ServerSetting& setting, int top) {
  auto* box = new QCheckBox(QString::fromLatin1(setting.caption), panel);
  box->setObjectName(QString::fromLatin1(setting.control));
  box->setGeometry(Twips(120, top, 2295, 255));
  box->setAutoFillBackground(true);
  // The fill takes its colour from the background role, so this makes the black set for Window
  // below the colour painted.
  box->setBackgroundRole(QPalette::Window);
  QPalette look = box->palette();
  look.setColor(QPalette::Window, Qt::black);
  look.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::Button));
  box->setPalette(look);
  // The third state only stands for a stored value the box cannot show; once the user sets
  // the box it is an ordinary two-state box again.
  QObject::connect(box, &QCheckBox::clicked, box, [box] {
    // The clicked signal comes from a click and not from setCheckState, so WriteControls can show
    // the third state without ending it here.
    if (box->isTristate() && box->checkState() != Qt::PartiallyChecked) box->setTristate(false);
  });
  return box;
}

}  // namespace

ServerPanel::ServerPanel(QWidget* picture3, QWidget* picture2,
                         const vosk::Installation& installation, ServerState& state,
                         vosk::Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      picture3_(picture3),
      installation_(installation),
      state_(state),
      dialogs_(dialogs) {
  int rowTop = kRowTop;
  const int* checkBoxTop = kCheckBoxTops;
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const ServerSetting& setting = ServerSettingTable[row];
    switch (setting.kind) {
      case SettingKind::kText:
      case SettingKind::kPassword:
      case SettingKind::kNumber:
        MakeCaption(picture3, setting, rowTop);
        controls_[row] = MakeBox(picture3, setting, rowTop);
        rowTop += kRowStep;
        break;
      case SettingKind::kNumberList:
      case SettingKind::kPositionList:
        // This list stands in the other panel and leaves rowTop alone, so it opens no gap in the
        // column.
        if (*setting.caption == '\0') {  // the crosshair colour, beside the individual settings
          controls_[row] = MakeList(picture2, setting, Twips(2760, 120, 1215, 315));
        } else {
          MakeCaption(picture3, setting, rowTop);
          controls_[row] = MakeList(picture3, setting, Twips(840, rowTop, 1575, 315));
          rowTop += kRowStep;
        }
        break;
      case SettingKind::kSwitch:
      case SettingKind::kInvertedSwitch:
        controls_[row] = MakeCheckBox(picture3, setting, *checkBoxTop++);
        break;
      // Such a row gets no control and takes no place in the column.
      case SettingKind::kEditedPassword:
        break;
    }
  }

  auto* save = new QPushButton(QStringLiteral("Save"), picture3);
  save->setObjectName(QStringLiteral("Command8"));
  save->setGeometry(Twips(120, 4800, 2295, 255));
  save->setToolTip(QStringLiteral("Saves you changes."));
  connect(save, &QPushButton::clicked, this, &ServerPanel::Save);
}

ShownSettings ServerPanel::ReadControls() const {
  ShownSettings shown;
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    ShownValue& value = shown[row];
    QWidget* control = controls_[row];
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      value.text = ToBytes(box->text());
      // Qt sets this flag when the user edits the text and clears it in setText, so it tells typed
      // text from text that was only shown.
      value.edited = box->isModified();
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      value.text = ToBytes(list->currentText());
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      const Qt::CheckState state = check->checkState();
      value.state = state == Qt::Checked     ? SwitchState::kChecked
                    : state == Qt::Unchecked ? SwitchState::kUnchecked
                                             : SwitchState::kAsStored;
    }
  }
  // These come after the loop so that the passwords held in the state replace whatever the loop
  // put into those two rows.
  shown[SettingRow("login_password")].text = state_.newPwGame;
  shown[SettingRow("squad_password")].text = state_.newPwSquad;
  return shown;
}

void ServerPanel::WriteControls(const ShownSettings& shown) {
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const ShownValue& value = shown[row];
    QWidget* control = controls_[row];
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      const QString text = ToQString(value.text);
      // The ceiling is raised before the text arrives, or validate would find a text longer than
      // the box invalid. It is also worked out afresh, so an earlier long value leaves no extra
      // room.
      static_cast<const BoxLengthValidator*>(box->validator())->Allow(text.size());
      box->setText(text);
      // This must follow setText, which clears the flag.
      box->setModified(value.edited);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      const QString text = ToQString(value.text);
      // A text that is no entry gives index -1, which empties the edit field; setting the edit
      // text last shows the value in either case.
      list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
      list->setEditText(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      if (value.state == SwitchState::kAsStored) {
        check->setTristate(true);
        check->setCheckState(Qt::PartiallyChecked);
      } else {
        check->setTristate(false);
        check->setChecked(value.state == SwitchState::kChecked);
      }
    }
  }
}

// The settings are loaded before any control is touched, so an exception from loading leaves the
// controls as they were and passes to the caller.
void ServerPanel::Load() {
  WriteControls(LoadServerSettings(installation_, state_));
}

void ServerPanel::Save() {
  Guarded(dialogs_, [this] {
    // A refusal ends the save here, with the file not written and the controls untouched.
    if (!MayOverwriteConfig(dialogs_, installation_, state_.config)) return;
    ShownSettings shown = ReadControls();
    try {
      SaveServerSettings(installation_, state_, shown);
    } catch (...) {
      WriteControls(shown);  // the user's values stay, defaults filled in
      throw;
    }
    WriteControls(shown);
  });
}

void ServerPanel::ChangeGamePassword() {
  AskPassword(SettingRow("login_password"), QStringLiteral("Enter new Game Password."));
}

void ServerPanel::ChangeSquadPassword() {
  AskPassword(SettingRow("squad_password"), QStringLiteral("Enter new Squad Password."));
}

void ServerPanel::AskPassword(std::size_t row, const QString& prompt) {
  Guarded(dialogs_, [&] {
    QWidget* window = picture3_->window();
    // The window is hidden only while the prompt is open. Both ways out of the prompt show it
    // again, and the exception goes on to Guarded once the window is back.
    window->hide();
    bool cancelled = false;
    QString entered;
    try {
      entered = dialogs_.AskText(prompt, true, &cancelled);
    } catch (...) {
      window->show();
      throw;
    }
    window->show();
    // Cancelling leaves the state alone, while an empty text that was confirmed is still passed
    // on.
    if (!cancelled) ApplyPasswordShortcut(state_, row, ToBytes(entered));
  });
}

}  // namespace vosk::servercfg
