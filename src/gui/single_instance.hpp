#pragma once
// One running copy per user: the first copy holds a local socket name; a later copy
// finds it, asks it to come forward and ends.
#include <QObject>
#include <QString>

class QLocalServer;

namespace quillary::gui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `name` is the full socket path (singleInstancePath); its lock file sits beside
  // it. Empty: no private folder was found, and every copy runs on its own.
  explicit SingleInstance(QString name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is now the running copy. False when another copy
  // answers on the name; that copy has then been asked to come forward.
  bool claim();

 signals:
  // A later copy asked this one to bring its window forward.
  void activationRequested();

 private:
  bool askRunningCopy();
  void onNewConnection();

  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace quillary::gui
