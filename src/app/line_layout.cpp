#include "app/line_layout.h"

namespace qorvane::app {

namespace {

// Characters after which a line may break besides spaces: the wide scripts
// that set no spaces between words.
bool isWide(QChar c) { return c.unicode() >= 0x2E80 && !c.isSurrogate(); }

}  // namespace

CharWidths::CharWidths(const QFont& font) : metrics_(font), basic_(0x10000, -1.0) {}

qreal CharWidths::at(const QString& text, qsizetype i) {
    const QChar c = text.constData()[i];
    if (!c.isSurrogate()) {
        const qreal known = basic_[c.unicode()];
        if (known >= 0) return known;
    }
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()) return 0;
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
        auto found = supplementary_.find(code);
        if (found == supplementary_.end()) found = supplementary_.insert(code, metrics_.horizontalAdvance(text.mid(i, 2)));
        return *found;
    }
    qreal& width = basic_[c.unicode()];
    if (width < 0) width = c == u'\t' ? 4 * metrics_.horizontalAdvance(u' ') : metrics_.horizontalAdvance(c);
    return width;
}

LineLayout layoutLines(const QString& text, CharWidths& widths, qreal width) {
    LineLayout layout;
    layout.starts.push_back(0);
    qreal x = 0;
    qsizetype breakAt = -1;  // where the current line may break, -1 for nowhere yet
    qreal xAtBreak = 0;
    const qsizetype size = text.size();
    const QChar* chars = text.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = chars[i];
        if (c == u'\n') {
            layout.widest = std::max(layout.widest, x);
            layout.starts.push_back(i + 1);
            x = 0;
            breakAt = -1;
            continue;
        }
        const qreal w = widths.at(text, i);
        const bool space = c == u' ' || c == u'\t';
        if (isWide(c)) {  // a line may break before a wide character
            breakAt = i;
            xAtBreak = x;
        }
        // Spaces may hang past the edge; anything else starts a new line.
        if (width > 0 && !space && x + w > width && i > layout.starts.back() && !c.isLowSurrogate()) {
            layout.widest = std::max(layout.widest, x);
            if (breakAt > layout.starts.back()) {
                layout.starts.push_back(breakAt);
                x -= xAtBreak;
            } else {
                layout.starts.push_back(i);
                x = 0;
            }
            breakAt = -1;
        }
        x += w;
        if (space || isWide(c)) {
            breakAt = i + 1;
            xAtBreak = x;
        }
    }
    layout.widest = std::max(layout.widest, x);
    return layout;
}

}  // namespace qorvane::app
