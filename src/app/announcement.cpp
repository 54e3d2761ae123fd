#include "app/announcement.h"

#include <QAccessibleWidget>

#include "app/text_box_accessible.h"

namespace qorvane::app {

namespace {

// A notification named by its message: AT-SPI serves it with the
// notification role, which a screen reader speaks when it shows.
class AnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(Announcement* announcement)
        : QAccessibleWidget(announcement, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override {
        if (type == QAccessible::Name) return static_cast<const Announcement*>(widget())->message();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface* announcementInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("qorvane::app::Announcement") && object != nullptr && object->isWidgetType()) {
        return new AnnouncementAccessible(static_cast<Announcement*>(object));
    }
    return nullptr;
}

}  // namespace

Announcement::Announcement(QWidget* parent) : QWidget(parent) {
    static const bool installed = (QAccessible::installFactory(announcementInterface), true);
    (void)installed;
    setFocusPolicy(Qt::NoFocus);
    // Hidden for good, so that opening the window does not announce it empty.
    setVisible(false);
}

void Announcement::announce(const QString& message) {
    message_ = message;
    if (!accessibilityListening()) return;
    QAccessibleEvent named(this, QAccessible::NameChanged);
    tellAccessibility(named);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    tellAccessibility(shown);
}

}  // namespace qorvane::app
