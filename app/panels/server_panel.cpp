/*
 * Builds one control per row of the server settings table and carries values between those
 * controls and the session. The table, controls_, keeping_ and the shown values share one row
 * index, and the control's widget type decides how ReadControls and WriteControls treat a row.
 * Save takes the lock, reads all controls, lets the session write them and shows the result; if
 * that throws, the user's values are put back with empty number fields filled in. The password
 * shortcuts bypass the controls and hand the entered text straight to the session.
 */
#include "app/panels/server_panel.h"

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
#include "app/look.h"
#include "app/qt_text.h"
#include "app/save_lock.h"
#include "app/twips.h"
#include "session/session.h"

namespace vosk {
namespace {

using servercfg::ServerSetting;
using servercfg::Setting;
using servercfg::SettingKind;
using servercfg::ShownSettings;
using servercfg::ShownValue;
using servercfg::SwitchState;

constexpr int kRowTop = 120;
constexpr int kRowStep = 240;
// One top per switch row, taken in table order by the constructor. A further switch row in the
// table needs a further entry here, since the pointer that walks this array is not checked.
constexpr int kCheckBoxTops[] = {3720, 3960, 4200, 4440};

QLabel* MakeCaption(QWidget* panel, const ServerSetting& setting, int top) {
  auto* label = new QLabel(QString::fromLatin1(setting.caption), panel);
  label->setGeometry(TwipsToPixels(120, top, 735, 255));
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  // Without this the label would not paint its Window colour, and the palette set below would show
  // in the text alone.
  label->setAutoFillBackground(true);
  // The system's text on its text background: a pair that reads under any palette.
  const QPalette system = QApplication::palette();
  QPalette look = label->palette();
  look.setColor(QPalette::Window, system.color(QPalette::Base));
  look.setColor(QPalette::WindowText, system.color(QPalette::Text));
  label->setPalette(look);
  return label;
}

// What a screen reader calls a control: its caption, or what it edits.
QString AccessibleName(const ServerSetting& setting) {
  // This list's visible caption is a separate label holding a symbol, so it is named in words
  // here.
  if (setting.id == Setting::kCrosshairsColor) return QStringLiteral("Crosshair color");
  return QString::fromLatin1(setting.caption);
}

QComboBox* MakeList(QWidget* parent, const ServerSetting& setting, const QRect& place) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(setting.control));
  list->setAccessibleName(AccessibleName(setting));
  list->setGeometry(place);
  // Editable, so a stored value that is not among the entries can still be shown and typed.
  list->setEditable(true);
  // The entries are fixed; a typed text is a value, not a new entry.
  list->setInsertPolicy(QComboBox::NoInsert);
  for (const char* entry : setting.entries) list->addItem(QString::fromLatin1(entry));
  // Adding the first entry selects it. Clearing the selection also clears the edit text, so the
  // initial text has to be set afterwards.
  list->setCurrentIndex(-1);
  list->setEditText(QString::fromLatin1(setting.initialText));
  return list;
}

// Typing never makes a text longer than its box allows. A stored value that is longer is
// still shown whole (a length limit would cut it); shortening it brings the limit back down.
class BoxLengthValidator : public QValidator {
 public:
  // The ceiling starts at the box's length and rises only through Allow.
  BoxLengthValidator(int boxLength, QObject* parent)
      : QValidator(parent), boxLength_(boxLength), ceiling_(boxLength) {}

  // The longest text allowed from now on: the box's length, or a longer text just shown.
  void Allow(qsizetype length) const { ceiling_ = std::max<qsizetype>(boxLength_, length); }

  // The ceiling follows the text down but stops at the box's length. With a length of 8 and a
  // stored text of 12, deleting one character makes the ceiling 11, so a twelfth can't be typed
  // again; at 5 characters it is 8. Invalid makes the line edit refuse the keystroke.
  State validate(QString& input, int&) const override {
    if (input.size() > ceiling_) return Invalid;
    ceiling_ = std::max<qsizetype>(boxLength_, input.size());
    return Acceptable;
  }

 private:
  qsizetype boxLength_;
  // Mutable because QValidator::validate is const, yet each accepted text may lower the ceiling.
  mutable qsizetype ceiling_;
};

QLineEdit* MakeBox(QWidget* panel, const ServerSetting& setting, int top) {
  auto* box = new QLineEdit(panel);
  box->setObjectName(QString::fromLatin1(setting.control));
  box->setAccessibleName(AccessibleName(setting));
  box->setGeometry(TwipsToPixels(840, top, 1575, 285));
  // WriteControls casts the validator of every line edit in controls_ to this type without a
  // check, so a box made another way must not be put there.
  box->setValidator(new BoxLengthValidator(setting.boxLength, box));
  if (setting.kind == SettingKind::kPassword) box->setEchoMode(QLineEdit::Password);
  return box;
}

QCheckBox* MakeCheckBox(QWidget* panel, const ServerSetting& setting, int top) {
  auto* box = new FramedCheckBox(QString::fromLatin1(setting.caption), panel);
  box->setObjectName(QString::fromLatin1(setting.control));
  box->setAccessibleName(AccessibleName(setting));
  box->setGeometry(TwipsToPixels(120, top, 2295, 255));
  // Makes the box paint its Window colour, which is set to black below; the text colour is chosen
  // to match that background.
  box->setAutoFillBackground(true);
  box->setBackgroundRole(QPalette::Window);
  QPalette look = box->palette();
  look.setColor(QPalette::Window, Qt::black);
  look.setColor(QPalette::WindowText, ButtonFaceOnBlack(QApplication::palette()));
  box->setPalette(look);
  return box;
}

}  // namespace

ServerPanel::ServerPanel(QWidget* picture3, QWidget* picture2, session::Session& session,
                         Dialogs& dialogs, QObject* parent)
    : QObject(parent),
      session_(session),
      dialogs_(dialogs),
      saveLock_(new SaveLock(session, dialogs, this)) {
  int rowTop = kRowTop;
  const int* checkBoxTop = kCheckBoxTops;
  // The loop position is the setting's index throughout the class, so a row without a control
  // still takes up its place, with a null pointer.
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ServerSetting& setting = servercfg::ServerSettingTable[row];
    QLabel* caption = nullptr;
    switch (setting.kind) {
      case SettingKind::kText:
      case SettingKind::kPassword:
      case SettingKind::kNumber:
        // The caption first: the box, made later, lies over the pixel they share.
        caption = MakeCaption(picture3, setting, rowTop);
        controls_[row] = MakeBox(picture3, setting, rowTop);
        caption->setBuddy(controls_[row]);
        rowTop += kRowStep;
        break;
      case SettingKind::kNumberList:
      case SettingKind::kPositionList:
        // This list stands on the other picture and leaves rowTop alone, so the rows on picture3
        // close up without a gap. Each captioned row moves it by 240: 120, 360, 600.
        if (setting.id == Setting::kCrosshairsColor) {  // beside the individual settings
          controls_[row] = MakeList(picture2, setting, TwipsToPixels(2760, 120, 1215, 315));
        } else {
          caption = MakeCaption(picture3, setting, rowTop);
          controls_[row] = MakeList(picture3, setting, TwipsToPixels(840, rowTop, 1575, 315));
          caption->setBuddy(controls_[row]);
          rowTop += kRowStep;
        }
        break;
      case SettingKind::kSwitch:
      case SettingKind::kInvertedSwitch: {
        QCheckBox* box = MakeCheckBox(picture3, setting, *checkBoxTop++);
        controls_[row] = box;
        // The third state only stands for a stored value the box cannot show, and a box that
        // keeps its state stands for nothing read; once the user sets the box it is an
        // ordinary two-state box again.
        connect(box, &QCheckBox::clicked, this, [this, box, row] {
          // clicked is emitted for the user's clicks and not when WriteControls sets the state, so
          // the mark set there lasts until the user touches the box. A click on a partially
          // checked box makes it checked, which is when the third state is dropped.
          keeping_[row] = false;
          if (box->isTristate() && box->checkState() != Qt::PartiallyChecked) {
            box->setTristate(false);
          }
        });
        break;
      }
      // Holds a password entered through the menu, so no widget is made and its controls_ entry
      // stays null.
      case SettingKind::kEditedPassword:
        break;
    }
  }

  auto* save = new QPushButton(QStringLiteral("Save"), picture3);
  save->setObjectName(QStringLiteral("Command8"));
  save->setAccessibleName(QStringLiteral("Save"));
  save->setGeometry(TwipsToPixels(120, 4800, 2295, 255));
  save->setToolTip(QStringLiteral("Saves you changes."));
  connect(save, &QPushButton::clicked, this, &ServerPanel::Save);
}

QComboBox* ServerPanel::crosshairList() const {
  return qobject_cast<QComboBox*>(controls_[servercfg::Index(Setting::kCrosshairsColor)]);
}

ShownSettings ServerPanel::ReadControls() const {
  // Rows without a control (the edited passwords) keep what the session holds.
  ShownSettings shown = session_.Shown();
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    ShownValue& value = shown[row];
    QWidget* control = controls_[row];
    const ServerSetting& setting = servercfg::ServerSettingTable[row];
    // qobject_cast gives null for a null pointer, so a row without a control passes all three
    // tests and keeps the session's value.
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      value.text = ToFileBytes(box->text(), session_.codec(), setting.key,
                               servercfg::IsPassword(setting.kind));
      // Tells the session whether the user typed in the box; WriteControls puts the same flag
      // back.
      value.edited = box->isModified();
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      value.text = ToFileBytes(list->currentText(), session_.codec(), setting.key);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      const Qt::CheckState state = check->checkState();
      // keeping_ is tested first because such a box looks unchecked or checked like any other.
      // Without it, a setting that was not read would be saved as if the user had chosen that
      // state.
      value.state = keeping_[row]            ? SwitchState::kKeep
                    : state == Qt::Checked   ? SwitchState::kChecked
                    : state == Qt::Unchecked ? SwitchState::kUnchecked
                                             : SwitchState::kAsStored;
    }
  }
  return shown;
}

ShownSettings ServerPanel::AsSaved(ShownSettings shown) const {
  // A box left empty is saved as its default: after a failed save it shows what was meant.
  for (const servercfg::ServerSetting& setting : servercfg::ServerSettingTable) {
    // An empty text or password is left as a value in its own right; only the number kinds are
    // filled in.
    if (setting.kind != servercfg::SettingKind::kNumber &&
        setting.kind != servercfg::SettingKind::kNumberList) {
      continue;
    }
    ShownValue& value = shown[setting.id];
    if (!value.text.empty()) continue;
    const std::string& lastRead = session_.lastRead()[servercfg::Index(setting.id)];
    // With no value to write the field stays empty. The last-read text is passed along since the
    // result may depend on it.
    if (const auto written = servercfg::ValueToWrite(setting.id, lastRead, value)) {
      value.text = *written;
    }
  }
  return shown;
}

void ServerPanel::WriteControls(const ShownSettings& shown) {
  for (std::size_t row = 0; row < servercfg::kSettingCount; ++row) {
    const ShownValue& value = shown[row];
    QWidget* control = controls_[row];
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
      const QString text = ToQString(value.text, session_.codec());
      // Raised before setText, whose validation would otherwise find a long stored text invalid. A
      // text of 12 in a box for 8 lifts the ceiling to 12.
      static_cast<const BoxLengthValidator*>(box->validator())->Allow(text.size());
      box->setText(text);
      // setText clears the modified flag, so it is restored afterwards; otherwise values put back
      // after a failed save would no longer count as edited.
      box->setModified(value.edited);
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      const QString text = ToQString(value.text, session_.codec());
      // findText gives -1 for a value that is not an entry, which deselects. The edit text comes
      // second because changing the index overwrites it.
      list->setCurrentIndex(list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
      list->setEditText(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      // Nothing read for it: the box stays as it is (unchecked at start).
      keeping_[row] = value.state == SwitchState::kKeep;
      if (keeping_[row]) continue;
      if (value.state == SwitchState::kAsStored) {
        check->setTristate(true);
        check->setCheckState(Qt::PartiallyChecked);
      } else {
        // Takes away a third state left by an earlier value, so the user's clicks switch between
        // two states again.
        check->setTristate(false);
        check->setChecked(value.state == SwitchState::kChecked);
      }
    }
  }
}

void ServerPanel::ShowSession() {
  // Overwrites whatever stands in the controls, including edits that were not saved.
  WriteControls(session_.Shown());
}

void ServerPanel::Save() {
  saveLock_->Run([this](const session::OutsideChangeQuestion& ask) { SaveHoldingLock(ask); });
}

void ServerPanel::SaveHoldingLock(const session::OutsideChangeQuestion& ask) {
  Guarded(dialogs_, [&] {
    // Read outside the inner try: if a conversion throws here, the controls have not been touched
    // and need no restoring.
    const ShownSettings shown = ReadControls();
    session::ServerSaveResult result;
    try {
      result = session_.SaveServerSettings(shown, ask);
    } catch (...) {
      WriteControls(AsSaved(shown));  // the user's values stay
      // Passed on to the surrounding Guarded once the controls are filled again.
      throw;
    }
    // Runs for every status that returns normally, so the controls also follow the session when
    // nothing was saved. The history notice is kept for kSaved.
    WriteControls(result.shown);
    if (result.status == session::SaveStatus::kSaved) ShowHistoryNotice(dialogs_, session_);
  });
}

void ServerPanel::ChangeGamePassword() {
  AskPassword(session::PasswordShortcut::kGame, QStringLiteral("Enter new Game Password."));
}

void ServerPanel::ChangeSquadPassword() {
  AskPassword(session::PasswordShortcut::kSquad, QStringLiteral("Enter new Squad Password."));
}

void ServerPanel::AskPassword(session::PasswordShortcut which, const QString& prompt) {
  Guarded(dialogs_, [&] {
    bool cancelled = false;
    const QString entered = dialogs_.AskText(prompt, true, &cancelled);
    // Cancelling leaves the password as it was. An empty answer that was confirmed goes on to the
    // session, so the flag and not the text decides.
    if (cancelled) return;
    // The setting supplies the key that names the value for ToFileBytes; which password is changed
    // is decided by the shortcut passed to the session.
    const Setting setting = which == session::PasswordShortcut::kGame ? Setting::kLoginPassword
                                                                      : Setting::kSquadPassword;
    session_.ChangePassword(
        which, ToFileBytes(entered, session_.codec(), servercfg::TableRow(setting).key, true));
  });
}

}  // namespace vosk
