// A line that a screen reader speaks when it changes, wherever the focus is:
// an object of the notification role, told as shown anew with each message.
// It is never drawn: the result box shows what it says.
#pragma once

#include <QString>
#include <QWidget>

namespace qorvane::app {

class Announcement final : public QWidget {
    Q_OBJECT

public:
    explicit Announcement(QWidget* parent = nullptr);

    // Tells assistive technology the message, when it listens.
    void announce(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

}  // namespace qorvane::app
