// The window's saves take turns with the user's other editors of the same installation: each
// save holds the installation's lock from its re-read of the file to the rename, and lets go of
// it while a question is on screen. When another editor holds it, the window goes on and the
// save runs once the lock is free; after the wait the user is told who holds it.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "session/session.h"

namespace vosk {

class Dialogs;
namespace session {
class InstallLock;
}

class SaveLock : public QObject {
  Q_OBJECT

 public:
  SaveLock(session::Session& session, Dialogs& dialogs, QObject* parent = nullptr);
  ~SaveLock() override;

  // A save, run while the lock is held. `ask` is the outside-change question to give the
  // session: it lets go of the lock while the question is shown.
  using Save = std::function<void(const session::OutsideChangeQuestion& ask)>;
  // Runs `save` now when the lock is free, else once it is (polled by a timer, the window
  // going on meanwhile) or not at all when the wait ends first. A save asked for while one
  // waits takes its place.
  void Run(Save save);
  bool waiting() const { return pending_.has_value(); }

 private:
  void TryRun();
  session::OutsideChangeQuestion Asking();

  session::Session& session_;
  Dialogs& dialogs_;
  std::unique_ptr<session::InstallLock> lock_;
  std::optional<Save> pending_;
  std::chrono::steady_clock::time_point deadline_;
  QTimer timer_;
  bool lostTurn_ = false;  // another editor took the lock while a question was shown
};

}  // namespace vosk
