// The table a password is asked for: one at a time, on the user-interface thread.
#include "ui/PasswordSubject.h"

#include <utility>

namespace tellary {

namespace {
TPasswordSubject* current = nullptr;
}

TPasswordSubject::TPasswordSubject(QString file) : file_(std::move(file)), outer_(current) {
    current = this;
}

TPasswordSubject::~TPasswordSubject() {
    current = outer_;
}

TPasswordSubject* TPasswordSubject::Current() {
    return current;
}

} // namespace tellary
