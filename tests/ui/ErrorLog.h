// What the general error handler shows, collected instead of shown, for the tests of every library.
#pragma once
#include "ui/ErrorHandler.h"

#include <QStringList>

namespace tellary::test {

// Collects the handler's messages while the object lives, then puts the earlier hook back.
class TErrorLog {
  public:
    TErrorLog() : old_(SetErrorHook([this](const QString& m) { Errors << m; })) {}
    ~TErrorLog() { SetErrorHook(std::move(old_)); }
    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;
    QStringList Errors;

  private:
    TErrorHook old_;
};

} // namespace tellary::test
