#include "app/main_window.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <initializer_list>

#include "app/busy_cursor.h"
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

// A multi-line box: Enter inserts a line break, Tab moves on, black on white
// in a sunken frame, no length limit, selection hidden while unfocused.
TextBox* addBox(QWidget& window, const char16_t* name, QRect geometry, bool wrap) {
    auto* box = place<TextBox>(window, name, geometry);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setWrapping(wrap);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    QPalette palette = box->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    box->setPalette(palette);
    return box;
}

// A button without a Tab stop: its shortcut (named in its tooltip) is the
// keyboard's way to it, from anywhere in the window.
QPushButton* addButton(QWidget& window, const char16_t* name, QRect geometry, const char16_t* caption, QKeySequence key,
                       void (*handler)(const Boxes&), const Boxes& boxes) {
    auto* button = place<QPushButton>(window, name, geometry);
    button->setText(QString::fromUtf16(caption));
    button->setFocusPolicy(Qt::ClickFocus);
    button->setShortcut(key);
    button->setToolTip(QStringLiteral("%1（%2）").arg(button->text(), key.toString(QKeySequence::NativeText)));
    QObject::connect(button, &QPushButton::clicked, &window, [handler, boxes] {
        const BusyCursor busy(boxes.input->length() + boxes.password->length() >= kLongClickText);
        handler(boxes);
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
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));  // the system's face colour
    window->setPalette(palette);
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
    QLabel* resultCaption = addLabel(*window, u"标签3", {8, 112, 64, 24}, u"结果：");
    resultCaption->setBuddy(boxes.result);
    fitCaptions(*window, {inputCaption, passwordCaption, resultCaption});
    addButton(*window, u"按钮1", {32, 168, 104, 32}, u"加密", QKeySequence(Qt::CTRL | Qt::Key_E), onEncryptClick,
              boxes);
    addButton(*window, u"按钮2", {168, 168, 104, 32}, u"解密", QKeySequence(Qt::CTRL | Qt::Key_D), onDecryptClick,
              boxes);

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
