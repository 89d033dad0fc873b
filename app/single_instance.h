// One window per installation for each user. The mechanism is a local socket (QLocalServer /
// QLocalSocket: a Unix domain socket in the temporary folder, a named pipe on Windows) named
// after the user and the installation's host game folder. The first start listens on it; a
// later start for the same installation connects, sends one line ("raise" or "choose") and
// ends, and the running one acts on it.
#pragma once

#include <QObject>
#include <QString>
#include <string_view>

class QLocalServer;

namespace vosk {

// "voskedit-<user>-<installation id>": the same for every name of the same folder.
QString InstanceServerName(std::string_view hostGameFolder);

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Request { kRaise, kChoose };

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  // Sends `request` to the instance listening on `name`; true when one took it.
  static bool Send(const QString& name, Request request);

  // Sends `request` to the instance running under `name` and returns false; where none
  // runs, listens on `name` and returns true. A socket left by an instance that was killed is
  // removed first. Where the socket cannot be made at all the start goes on alone (true).
  bool Claim(const QString& name, Request request);

 signals:
  void requested(vosk::SingleInstance::Request request);

 private:
  void Accept();

  QLocalServer* server_;
};

}  // namespace vosk
