/*
 * Lays out one player slot's name, macros and slot options on a given widget and moves their texts
 * between the boxes and the session. Clicking an option loads that slot through LoadPlayerSlot,
 * which keeps the selected option and shownSlot_ in step with the boxes. Saving and transferring
 * go through the save lock, and the work inside it runs under Guarded with the session's codec
 * turning box texts into bytes. A save that ends in a reload is passed on by signal, because the
 * server settings are shown elsewhere.
 */
#include "app/panels/individual_panel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <optional>

#include "app/dialogs.h"
#include "app/qt_text.h"
#include "app/save_lock.h"
#include "app/twips.h"
#include "players/player_slots.h"
#include "session/session.h"

namespace vosk {
namespace {

using players::kMacroCount;
using players::kSlotCount;

// Places in twips inside Picture2.
struct TwipPlace {
  int x, y, width, height;
};

constexpr TwipPlace kLabel17{120, 120, 615, 255};
constexpr TwipPlace kPlyr{720, 120, 1335, 285};
constexpr TwipPlace kLabel18{2040, 120, 735, 255};
constexpr int kMacroLeftX = 120;
constexpr int kMacroRightX = 2040;
constexpr int kMacroTopY = 360;
// Less than the box height of 285, so each macro box overlaps the one above it by 45 twips.
constexpr int kMacroStepY = 240;
constexpr int kMacroWidthTwips = 1935;
constexpr int kMacroHeightTwips = 285;
constexpr int kOptionX = 4080;
constexpr int kOptionTopY = 120;
constexpr int kOptionStepY = 240;
constexpr int kOptionWidthTwips = 975;
constexpr int kOptionHeightTwips = 255;

void Place(QWidget* widget, const TwipPlace& place) {
  widget->setGeometry(TwipsToPixels(place.x, place.y, place.width, place.height));
}

QLabel* MakeBorderedLabel(QWidget* parent, const char* name, const QString& text,
                          const TwipPlace& place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameShape(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  Place(label, place);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& name, const QString& accessibleName,
                    int maxLength, const TwipPlace& place) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setAccessibleName(accessibleName);
  edit->setMaxLength(maxLength);
  Place(edit, place);
  return edit;
}

// The width left for text inside `box`, as QLineEdit lays it out (its own 2-pixel margin on
// each side of the style's contents rectangle).
double TextAreaWidth(const QLineEdit* box) {
  // Filled by hand because QLineEdit's own initStyleOption is protected; without the frame width
  // the style would give a wrong contents rectangle.
  QStyleOptionFrame option;
  option.initFrom(box);
  option.rect = box->rect();
  option.lineWidth =
      box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
  const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
  const QMargins margins = box->textMargins();
  return contents.width() - margins.left() - margins.right() - 4;
}

// `box` shows `count` average characters at no less than 8 points: in its own font where that
// is narrow enough, otherwise in a condensed face (the box's width is the layout's).
void FitCharacters(QLineEdit* box, int count) {
  constexpr double kLeastPoints = 8;
  const double area = TextAreaWidth(box);
  const auto fits = [&](const QFont& font) {
    return QFontMetricsF(font).averageCharWidth() * count <= area;
  };
  QFont font = box->font();
  // A font set in pixels reports a point size of -1, so it is brought to 8 points here as well.
  if (font.pointSizeF() < kLeastPoints) font.setPointSizeF(kLeastPoints);
  // A larger font that is too wide first drops to the least size, before another family is tried.
  if (!fits(font)) font.setPointSizeF(kLeastPoints);
  if (!fits(font)) {
    // The first family that fits wins, so the order is the preference. If none does, the box keeps
    // its own family at 8 points, even though the characters are then too wide for it.
    for (const char* family : {"Microsoft Sans Serif", "Tahoma", "DejaVu Sans Condensed",
                               "Liberation Sans Narrow", "Nimbus Sans Narrow", "Arial Narrow"}) {
      QFont condensed = font;
      condensed.setFamilies({QString::fromLatin1(family)});
      // Qt quietly substitutes another font for a family that is not installed; QFontInfo tells
      // which one is really used, so a substitute is not taken for the condensed face.
      if (QFontInfo(condensed).family() == QString::fromLatin1(family) && fits(condensed)) {
        font = condensed;
        break;
      }
    }
  }
  box->setFont(font);
}

}  // namespace

IndividualPanel::IndividualPanel(QWidget* picture2, session::Session& session, Dialogs& dialogs,
                                 QObject* parent)
    : QObject(parent),
      session_(session),
      dialogs_(dialogs),
      saveLock_(new SaveLock(session, dialogs, this)) {
  QLabel* label17 = MakeBorderedLabel(picture2, "Label17", QStringLiteral("Name"), kLabel17);
  plyr_ = MakeEdit(picture2, QStringLiteral("plyr"), QStringLiteral("Name"), players::kNameWidth,
                   kPlyr);
  label17->setBuddy(plyr_);
  FitCharacters(plyr_, players::kNameWidth);
  label18_ = MakeBorderedLabel(picture2, "Label18", QStringLiteral("-\u00A6- Color"), kLabel18);
  // The caption's drawn symbol says nothing when read aloud, so the label gets a name in words.
  label18_->setAccessibleName(QStringLiteral("Crosshair color"));

  for (int i = 1; i <= kMacroCount; ++i) {
    // Five rows to a column: macro 7 has row 6 % 5 = 1 and stands in the right column at 360 + 240
    // = 600 twips.
    const int row = (i - 1) % 5;
    const TwipPlace place{i <= 5 ? kMacroLeftX : kMacroRightX, kMacroTopY + kMacroStepY * row,
                          kMacroWidthTwips, kMacroHeightTwips};
    macros_[i - 1] = MakeEdit(picture2, QStringLiteral("mac%1").arg(i),
                              QStringLiteral("Macro %1").arg(i), players::kMacroWidth, place);
  }

  optionGroup_ = new QButtonGroup(this);
  optionGroup_->setExclusive(true);
  for (int n = 1; n <= kSlotCount; ++n) {
    auto* option = new QRadioButton(QStringLiteral("Player %1").arg(n), picture2);
    option->setObjectName(QStringLiteral("Option%1").arg(n));
    option->setAccessibleName(option->text());
    Place(option,
          {kOptionX, kOptionTopY + kOptionStepY * (n - 1), kOptionWidthTwips, kOptionHeightTwips});
    // The button's id is the slot number itself, counted from 1, which selectedSlot reads back;
    // the array beside it counts from 0.
    optionGroup_->addButton(option, n);
    options_[n - 1] = option;
    // clicked is not emitted by setChecked, so LoadPlayerSlot can select an option without
    // starting another load.
    connect(option, &QRadioButton::clicked, this, [this, n] { LoadPlayerSlot(n); });
  }
  // Matches the initial shownSlot_ of 1. No texts are read here; the boxes stay empty until
  // LoadPlayerSlot is called.
  options_[0]->setChecked(true);
}

int IndividualPanel::selectedSlot() const {
  // checkedId is -1 when no option is checked; slot 1 then stands in, so callers get a number
  // within range.
  const int id = optionGroup_->checkedId();
  return id >= 1 && id <= kSlotCount ? id : 1;
}

void IndividualPanel::ShowTexts(const players::SlotTexts& texts) {
  // Each box shows the start of its text, not the end where setText leaves the cursor.
  const auto show = [](QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
  };
  show(plyr_, ToQString(texts.name, session_.codec()));
  for (int i = 0; i < kMacroCount; ++i)
    show(macros_[i], ToQString(texts.macros[i], session_.codec()));
}

void IndividualPanel::LoadPlayerSlot(int n) {
  // shownSlot_ changes after the boxes are filled. If LoadSlot throws, the boxes and shownSlot_
  // both keep the old slot: with slot 2 shown, a failed click on 4 puts the selection back on 2.
  const bool loaded = Guarded(dialogs_, [&] {
    ShowTexts(session_.LoadSlot(n));
    shownSlot_ = n;
  });
  // The selected option always names the slot the boxes show, so a save never writes one
  // slot's texts into another.
  const int selected = loaded ? n : shownSlot_;
  if (selected >= 1 && selected <= kSlotCount) options_[selected - 1]->setChecked(true);
}

void IndividualPanel::namesave_Click() {
  saveLock_->Run([this](const session::OutsideChangeQuestion& ask) { SaveHoldingLock(ask); });
}

void IndividualPanel::SaveHoldingLock(const session::OutsideChangeQuestion& ask) {
  Guarded(dialogs_, [&] {
    players::SlotTexts shown;
    // Every box is converted before the session is called, so an exception from a conversion
    // leaves the save unstarted. The last argument names the field, "macro1" for macros_[0].
    shown.name = ToFileBytes(plyr_->text(), session_.codec(), "name");
    for (int i = 0; i < kMacroCount; ++i) {
      shown.macros[i] =
          ToFileBytes(macros_[i]->text(), session_.codec(), "macro" + std::to_string(i + 1));
    }
    const session::SaveStatus status = session_.SaveIndividualSettings(selectedSlot(), shown, ask);
    // A reload replaced the session's server settings, so whoever shows them must refresh. The
    // history notice belongs to a completed save; any other status ends without a word here.
    if (status == session::SaveStatus::kReloaded) emit serverSettingsReloaded();
    if (status == session::SaveStatus::kSaved) ShowHistoryNotice(dialogs_, session_);
  });
}

void IndividualPanel::TransferSettings() {
  Guarded(dialogs_, [&] {
    const auto ask = [&](const QString& prompt) -> std::optional<int> {
      // Cancelling yields no number, so it ends in the same message as a missing player number.
      bool cancelled = false;
      const QString answer = dialogs_.AskText(prompt, false, &cancelled);
      if (cancelled) return std::nullopt;
      return players::ParsePlayerNumber(ToBytes(answer, session_.codec()));
    };
    const std::optional<int> source = ask(QStringLiteral("Player's settings to transfer"));
    // The second question is asked only when the first gave a number.
    const std::optional<int> target =
        source ? ask(QStringLiteral("Player to transfer settings to")) : std::nullopt;
    if (!source || !target) {
      dialogs_.ShowMessage(QString::fromLatin1(players::kInvalidPlayerNumber));
      return;
    }
    // Asked first: the lock is taken for the write alone.
    saveLock_->Run([this, from = *source, to = *target](const session::OutsideChangeQuestion&) {
      // The callback has a guard of its own around the write. The notice follows the transfer, so
      // it is skipped if the transfer throws.
      Guarded(dialogs_, [&] {
        session_.TransferSettings(from, to);
        ShowHistoryNotice(dialogs_, session_);
      });
    });
  });
}

}  // namespace vosk
