// Which table a password is asked for while it opens, and whether the user cancelled the prompt. The
// start-up names each table it opens; the password dialog shows that name and records a Cancel.
#pragma once
#include <QString>

namespace tellary {

class TPasswordSubject {
  public:
    // `file` is the table's file as it is opened; the subject is current while the object lives.
    explicit TPasswordSubject(QString file);
    ~TPasswordSubject();
    TPasswordSubject(const TPasswordSubject&) = delete;
    TPasswordSubject& operator=(const TPasswordSubject&) = delete;

    // The subject of the table opening now, or null.
    static TPasswordSubject* Current();

    const QString& File() const { return file_; }
    bool Cancelled() const { return cancelled_; }
    void SetCancelled() { cancelled_ = true; }

  private:
    QString file_;
    bool cancelled_ = false;
    TPasswordSubject* outer_;
};

} // namespace tellary
