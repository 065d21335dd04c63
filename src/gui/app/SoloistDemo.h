// The demo without a keyboard: a recorded performance plays into the soloist's input in real time
// once Play and Follow runs, or from the start when Start Automatically is on (the follower then
// starts by itself when it hears the soloist's first notes). The soloist is heard too.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "follower/InputSoloist.h"

class VirtualMidiBackend;

class SoloistDemo : public QObject {
  Q_OBJECT
 public:
  explicit SoloistDemo(const std::string& performancePath);
  ~SoloistDemo() override;
  bool ready() const { return ready_; }

 private:
  void watch();
  std::vector<SoloistMessage> messages_;
  std::shared_ptr<VirtualMidiBackend> port_;
  QTimer timer_;
  bool ready_ = false;
  bool played_ = false;
  bool savedEcho_ = false;
  int savedEchoChannel_ = 0;
};
