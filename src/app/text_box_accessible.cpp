/*
 * Gives Qt's accessibility a text interface for the text box. A factory, installed once, builds a
 * TextBoxAccessible for each object whose class name is the box's. That interface answers a screen
 * reader's questions about text, caret, selection and geometry by asking the box, and applies its
 * edits through replaceRange. Every position it reports passes through accessibleOffset, so
 * offsets above INT_MAX are capped. Character, word, line and paragraph items all come from
 * itemAround; the before and after queries step one item back or on from it. Change events go to a
 * test's listener when one is set, otherwise to Qt's accessibility.
 */
#include "app/text_box_accessible.h"

#include <QAccessibleWidget>

#include "app/boundaries.h"
#include "app/text_box.h"

namespace qorvane::app {

namespace {

class TextBoxAccessible final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    // The role is fixed here; afterwards the box is reached only through widget().
    explicit TextBoxAccessible(TextBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // Each cast picks the matching base of this object, which inherits from three bases; any
        // other type gets the widget's own answer.
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        if (box()->visibleRegion().isEmpty()) {  // outside its window, like the log
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    // The text is reached through the text interface; the scroll bars and the
    // viewport are no business of a screen reader.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    // Selection and caret.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Only selection 0 exists. With no selection, both ends stay 0.
        if (index != 0 || selectionCount() == 0) return;
        *start = accessibleOffset(std::min(box()->cursorPosition(), box()->anchorPosition()));
        *end = accessibleOffset(std::max(box()->cursorPosition(), box()->anchorPosition()));
    }
    // A selection exists exactly when caret and anchor differ, so the count is only ever 0 or 1.
    int selectionCount() const override { return box()->cursorPosition() != box()->anchorPosition() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        // Moves the anchor onto the caret: the caret stays where it is and the selection
        // collapses.
        if (index == 0) box()->setSelection(box()->cursorPosition(), box()->cursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) box()->setSelection(start, end);
    }
    int cursorPosition() const override { return accessibleOffset(box()->cursorPosition()); }
    // The offset becomes both anchor and caret, so any selection is dropped.
    void setCursorPosition(int position) override { box()->setSelection(position, position); }

    // Text. (The name and the description are the widget's.)
    using QAccessibleWidget::text;
    QString text(int start, int end) const override {
        const QString all = box()->text();
        if (start == -1 && end == -1) return all;  // the convention for "all of it"
        start = std::max(0, start);
        // A negative start counts as 0, and a negative end means "to the end". An end before the
        // start gives empty text: text(5, 2) is mid(5, 0).
        return end < 0 ? all.mid(start) : all.mid(start, std::max(0, end - start));
    }
    int characterCount() const override { return accessibleOffset(box()->length()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const auto [first, last] = itemAround(offset, type);
        return rangeText(first, last, start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const qsizetype first = itemAround(offset, type).first;
        // At the text's start, or with no boundary, nothing lies before, and both bounds come back
        // -1. Otherwise the answer is the item holding the character just before this item's
        // first.
        if (first <= 0 || type == QAccessible::NoBoundary) return rangeText(-1, -1, start, end);
        const auto [before, last] = itemAround(accessibleOffset(first - 1), type);
        return rangeText(before, last, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const qsizetype last = itemAround(offset, type).second;
        // The next item is the one found at this item's end; at the text's end nothing follows.
        if (last >= box()->length() || type == QAccessible::NoBoundary) return rangeText(-1, -1, start, end);
        const auto [first, after] = itemAround(accessibleOffset(last), type);
        return rangeText(first, after, start, end);
    }

    // Geometry, in screen coordinates.
    QRect characterRect(int offset) const override {
        const QRect rect = box()->characterRect(offset);
        // The box answers in viewport coordinates; only the top-left corner is mapped to the
        // screen, and the size is kept.
        return QRect(box()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = box()->viewport()->mapFromGlobal(point);
        // A point outside the viewport has no character: -1.
        if (!box()->viewport()->rect().contains(local)) return -1;
        return accessibleOffset(box()->positionAt(local));
    }
    void scrollToSubstring(int start, int) override { box()->scrollToPosition(start); }
    QString attributes(int, int* start, int* end) const override {
        *start = 0;  // one run of plain text
        *end = characterCount();
        return QString();
    }

    // Editing.
    void deleteText(int start, int end) override { box()->replaceRange(start, end, QString()); }
    void insertText(int offset, const QString& text) override { box()->replaceRange(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override { box()->replaceRange(start, end, text); }

private:
    // widget() is the TextBox handed to the constructor, so this cast holds.
    TextBox* box() const { return static_cast<TextBox*>(widget()); }

    // The character, word, visual line or paragraph at an offset: [first, second).
    // Offset -2 stands for the caret, -1 for the end of the text.
    std::pair<qsizetype, qsizetype> itemAround(int offset, QAccessible::TextBoundaryType type) const {
        const qsizetype length = box()->length();
        qsizetype at = offset == -2 ? box()->cursorPosition() : offset == -1 ? length : offset;
        // Offsets past the end land on it: with length 10, offset 99 becomes 10, so CharBoundary
        // gives {10, nextGrapheme(text, 10)}.
        at = std::clamp<qsizetype>(at, 0, length);
        switch (type) {
            case QAccessible::CharBoundary:
                return {at, nextGrapheme(box()->text(), at)};
            case QAccessible::WordBoundary:
                return wordAround(box()->text(), at);
            case QAccessible::LineBoundary: {
                const auto [first, end] = box()->visualLineAround(at);
                // With the line break that ends it, if any.
                return {first, end < length && startsParagraph(box()->text(), end + 1) ? end + 1 : end};
            }
            case QAccessible::ParagraphBoundary:
                return paragraphAround(box()->text(), at);
            case QAccessible::SentenceBoundary: {
                int first = 0;
                int end = 0;
                // Sentences are left to Qt's default implementation; only the bounds it writes are
                // used.
                QAccessibleTextInterface::textAtOffset(accessibleOffset(at), type, &first, &end);
                return {first, end};
            }
            case QAccessible::NoBoundary:
                break;
        }
        // NoBoundary, and any type not handled above, spans the whole text.
        return {0, length};
    }

    // The bounds are written even when the result is empty; first -1 gives empty text with both
    // bounds -1.
    QString rangeText(qsizetype first, qsizetype last, int* start, int* end) const {
        *start = accessibleOffset(first);
        *end = accessibleOffset(last);
        if (first < 0 || last < first) return QString();
        return box()->text().mid(first, last - first);
    }
};

std::function<void(QAccessibleEvent&)>& listener() {
    // One listener for the whole process, created on first use.
    static std::function<void(QAccessibleEvent&)> taking;
    return taking;
}

QAccessibleInterface* textBoxInterface(const QString& className, QObject* object) {
    // Qt asks for every object. Only a widget with the box's class name gets an interface; nullptr
    // leaves the object to other factories.
    if (className == QLatin1String("qorvane::app::TextBox") && object != nullptr && object->isWidgetType()) {
        return new TextBoxAccessible(static_cast<TextBox*>(object));
    }
    return nullptr;
}

}  // namespace

void installTextBoxAccessibility() {
    // The static's initializer runs only once, so repeated calls install the factory once.
    static const bool installed = (QAccessible::installFactory(textBoxInterface), true);
    (void)installed;
}

bool accessibilityListening() { return listener() || QAccessible::isActive(); }

void tellAccessibility(QAccessibleEvent& event) {
    // While a listener is set, events go to it alone and never reach Qt.
    if (listener()) return listener()(event);
    QAccessible::updateAccessibility(&event);
}

// An empty function makes listener() false again, so events return to Qt's accessibility.
void setAccessibilityListener(std::function<void(QAccessibleEvent&)> taking) { listener() = std::move(taking); }

}  // namespace qorvane::app
