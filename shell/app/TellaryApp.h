// The application object: the general error handler at the event boundary.
#pragma once
#include <QApplication>

namespace tellary {

class TTellaryApplication : public QApplication {
  public:
    TTellaryApplication(int& argc, char** argv);

    // Every event goes through here: an error raised by any handler is shown and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tellary
