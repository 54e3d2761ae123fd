#include "app/main_window.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>
#include <algorithm>
#include <initializer_list>
#include <memory>

#include "app/announcement.h"
#include "app/busy_cursor.h"
#include "app/code_point.h"
#include "app/handlers.h"
#include "app/text_box.h"

namespace qorvane::app {

namespace {

constexpr int kWidth = 301;
constexpr int kHeight = 236;

// A click on a text at least this long takes more than a moment (a tenth of
// a second or so on a small machine): it shows the wait cursor.
constexpr qsizetype kLongClickText = 1 << 19;

template <typename Widget>
Widget* place(QWidget& window, const char16_t* name, QRect geometry) {
    auto* widget = new Widget(&window);
    widget->setObjectName(QString::fromUtf16(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* addLabel(QWidget& window, const char16_t* name, QRect geometry, const char16_t* caption) {
    auto* label = place<QLabel>(window, name, geometry);
    label->setText(QString::fromUtf16(caption));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The captions share one size: the window's, or a size or two smaller where
// one of them would not fit its label on one line. At the smallest they wrap.
void fitCaptions(QWidget& window, std::initializer_list<QLabel*> labels) {
    const auto fits = [&](const QFont& font) {
        return std::all_of(labels.begin(), labels.end(), [&](const QLabel* label) {
            return QFontMetrics(font).horizontalAdvance(label->text()) <= label->width();
        });
    };
    QFont font = window.font();
    while (!fits(font) && font.pixelSize() > 9) font.setPixelSize(font.pixelSize() - 1);
    for (QLabel* label : labels) {
        label->setFont(font);
        label->setWordWrap(QFontMetrics(font).horizontalAdvance(label->text()) > label->width());
    }
}

// A multi-line box: Enter inserts a line break, Tab moves on, in a sunken
// frame, no length limit, selection hidden while unfocused. Its colours are
// the palette's (Base, Text, Highlight), so a dark or high-contrast theme
// reaches it, as it does Qt's own editors.
TextBox* addBox(QWidget& window, const char16_t* name, QRect geometry, bool wrap) {
    auto* box = place<TextBox>(window, name, geometry);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setWrapping(wrap);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    return box;
}

constexpr char16_t kResultCaption[] = u"结果：";

// What a screen reader says after a click: the result box's caption and the
// result, or for a long result (a token of megabytes) its length and start.
QString spokenResult(const TextBox& result) {
    constexpr qsizetype kSpokenWhole = 200;
    constexpr qsizetype kSpokenStart = 40;
    const QString caption = QString::fromUtf16(kResultCaption);
    const QString text = result.text();
    if (text.size() <= kSpokenWhole) return caption + text;
    const qsizetype start = insidePair(text, kSpokenStart) ? kSpokenStart - 1 : kSpokenStart;
    return caption + QString::fromUtf16(u"共 %1 个字符，开头是 %2……").arg(text.size()).arg(text.left(start));
}

// Presses a button the moment its shortcut is pressed, so that the click
// acts on the text as it is then. (Qt's buttons first show themselves pressed
// for a tenth of a second, and keys typed meanwhile would join the text.) The
// button is shown pressed for as long afterwards; a press of the shortcut
// while it is shown so is the same press, held.
class PressAtOnce final : public QObject {
public:
    explicit PressAtOnce(QPushButton* button) : QObject(button), button_(button) {
        shown_.setSingleShot(true);
        shown_.setInterval(100);
        QObject::connect(&shown_, &QTimer::timeout, button, [button] {
            // A press of the mouse meanwhile is let go by its own release.
            if (QGuiApplication::mouseButtons() == Qt::NoButton) button->setDown(false);
        });
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous()) return false;
        if (shown_.isActive()) return true;
        button_->setDown(true);
        button_->repaint();
        button_->click();
        button_->setDown(true);
        shown_.start();
        return true;
    }

private:
    QPushButton* button_;
    QTimer shown_;
};

// A button without a Tab stop: its shortcut (named in its tooltip) is the
// keyboard's way to it, from anywhere in the window. What a click makes is
// announced, since the result box rarely has the focus then. A press of
// either button that comes while the window works on a click is dropped, as
// a disabled button drops it: an impatient double click, or a held Ctrl+E,
// costs one run, not one a press (the log keeps each run's token).
QPushButton* addButton(QWidget& window, const char16_t* name, QRect geometry, const char16_t* caption, QKeySequence key,
                       void (*handler)(const Boxes&), const Boxes& boxes, Announcement* announcement,
                       std::shared_ptr<bool> busy) {
    auto* button = place<QPushButton>(window, name, geometry);
    button->setText(QString::fromUtf16(caption));
    button->setFocusPolicy(Qt::ClickFocus);
    button->setShortcut(key);
    new PressAtOnce(button);
    button->setToolTip(QStringLiteral("%1（%2）").arg(button->text(), key.toString(QKeySequence::NativeText)));
    QObject::connect(button, &QPushButton::clicked, &window, [handler, boxes, announcement, busy] {
        if (*busy) return;
        *busy = true;
        const std::shared_ptr<bool> keep = busy;  // outlives this lambda, should the window go meanwhile
        {
            const BusyCursor cursor(boxes.input->length() + boxes.password->length() >= kLongClickText);
            handler(boxes);
            announcement->announce(spokenResult(*boxes.result));
            // What came while the work ran is taken now, while still busy:
            // the presses among it are dropped, the keys typed go where they
            // would.
            QCoreApplication::processEvents();
        }
        *keep = false;
    });
    return button;
}

}  // namespace

std::unique_ptr<QWidget> createMainWindow() {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                                         Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("Qorvane"));
    window->setWindowTitle(QStringLiteral("Qorvane"));
    window->setWindowIcon(QIcon(QStringLiteral(":/qorvane.png")));
    window->setFixedSize(kWidth, kHeight);
    window->move(50, 50);
    // The system's face colour, the palette's Button, whatever the palette
    // is now or becomes; the captions take its ButtonText.
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);
    // 12-pixel type, as the layout was drawn for: captions fit their labels.
    QFont font = window->font();
    font.setPixelSize(12);
    window->setFont(font);

    QLabel* inputCaption = addLabel(*window, u"标签2", {8, 8, 64, 24}, u"正文或密匙：");
    const Boxes boxes{
        addBox(*window, u"编辑框1", {80, 8, 208, 48}, true),
        addBox(*window, u"编辑框3", {80, 64, 208, 24}, true),
        addBox(*window, u"编辑框4", {80, 104, 208, 48}, true),
        addBox(*window, u"编辑框2", {576, 392, 728, 160}, false),
    };
    // Each caption names its box, for screen readers.
    inputCaption->setBuddy(boxes.input);
    QLabel* passwordCaption = addLabel(*window, u"标签4", {8, 64, 64, 24}, u"加密密码：");
    passwordCaption->setBuddy(boxes.password);
    QLabel* resultCaption = addLabel(*window, u"标签3", {8, 112, 64, 24}, kResultCaption);
    resultCaption->setBuddy(boxes.result);
    fitCaptions(*window, {inputCaption, passwordCaption, resultCaption});
    auto* announcement = new Announcement(window.get());
    announcement->setObjectName(QStringLiteral("announcement"));
    const auto busy = std::make_shared<bool>(false);  // a click is being worked on
    addButton(*window, u"按钮1", {32, 168, 104, 32}, u"加密", QKeySequence(Qt::CTRL | Qt::Key_E), onEncryptClick, boxes,
              announcement, busy);
    addButton(*window, u"按钮2", {168, 168, 104, 32}, u"解密", QKeySequence(Qt::CTRL | Qt::Key_D), onDecryptClick,
              boxes, announcement, busy);

    // The log lies outside the window and takes no Tab stop.
    boxes.log->setFocusPolicy(Qt::NoFocus);
    boxes.log->setAccessibleName(QString::fromUtf16(u"加密记录"));
    QWidget::setTabOrder(boxes.input, boxes.password);
    QWidget::setTabOrder(boxes.password, boxes.result);
    boxes.input->setFocus();
    return window;
}

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace qorvane::app
