#include "app/save_lock.h"

#include "app/dialogs.h"
#include "session/history.h"
#include "session/install_lock.h"

namespace vosk {

SaveLock::SaveLock(session::Session& session, Dialogs& dialogs, QObject* parent)
    : QObject(parent), session_(session), dialogs_(dialogs) {
  timer_.setInterval(session::kInstallLockPollMs);
  connect(&timer_, &QTimer::timeout, this, &SaveLock::TryRun);
}

SaveLock::~SaveLock() = default;

void SaveLock::Run(Save save) {
  const bool alreadyWaiting = waiting();
  pending_ = std::move(save);
  if (alreadyWaiting) return;
  deadline_ =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(session::InstallLockWaitMs());
  TryRun();
}

void SaveLock::TryRun() {
  bool taken = false;
  const bool ok = Guarded(dialogs_, [&] {
    if (!lock_) {
      lock_ = std::make_unique<session::InstallLock>(
          session::DefaultStateFolder(), session_.installation().HostPath(session_.gameFolder()));
    }
    taken = lock_->TryTake();
  });
  if (!ok) {  // the lock cannot be made: the user has been told, nothing is saved
    timer_.stop();
    pending_.reset();
    return;
  }
  if (!taken) {
    if (std::chrono::steady_clock::now() >= deadline_) {
      timer_.stop();
      pending_.reset();
      dialogs_.ShowMessage(QString::fromStdString(lock_->BusyMessage()));
    } else if (!timer_.isActive()) {
      timer_.start();
    }
    return;
  }
  timer_.stop();
  Save save = std::move(*pending_);
  pending_.reset();
  lostTurn_ = false;
  try {
    save(Asking());
  } catch (...) {
    lock_->Release();
    throw;
  }
  lock_->Release();
  if (lostTurn_) {
    // The question was answered while another editor saved: the save starts again once that
    // one is done, and sees what it wrote.
    pending_ = std::move(save);
    deadline_ =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(session::InstallLockWaitMs());
    timer_.start();
  }
}

session::OutsideChangeQuestion SaveLock::Asking() {
  return [this, ask = AskOutsideChange(dialogs_)](const std::string& hostPath) {
    lock_->Release();
    const session::OutsideChange answer = ask(hostPath);
    if (answer == session::OutsideChange::kCancel) return answer;
    bool again = false;
    try {
      again = lock_->TryTake();
    } catch (const std::exception&) {
    }
    if (again) return answer;
    lostTurn_ = true;
    return session::OutsideChange::kCancel;  // nothing written now; the save is run again
  };
}

}  // namespace vosk
