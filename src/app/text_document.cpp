#include "app/text_document.h"

#include <utility>

namespace qorvane::app {

namespace {

// CR or U+2029 (the paragraph separator), without a branch. U+2028, the line
// separator, is a character of the text, kept as Qt's editor keeps it.
unsigned isOtherLineBreak(char16_t c) { return unsigned(c == u'\r') | unsigned(c == 0x2029); }

// The first character that normalised() changes, or the text's size. Looks
// at a block at a time without branching, which the compiler turns into
// vector compares: a token of 30 million characters takes milliseconds.
qsizetype firstOtherLineBreak(QStringView text) {
    constexpr qsizetype kBlock = 64;
    const char16_t* chars = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + kBlock <= size; i += kBlock) {
        unsigned found = 0;
        for (qsizetype k = 0; k < kBlock; ++k) found |= isOtherLineBreak(chars[i + k]);
        if (found != 0) break;
    }
    for (; i < size; ++i) {
        if (isOtherLineBreak(chars[i])) return i;
    }
    return size;
}

}  // namespace

QString normalised(QString text) {
    const qsizetype first = firstOtherLineBreak(text);
    if (first == text.size()) return text;
    QChar* out = text.data() + first;  // data() makes the text this function's own
    const QChar* in = out;
    const QChar* end = text.constData() + text.size();
    while (in != end) {
        const QChar c = *in++;
        if (c == u'\r' && in != end && *in == u'\n') continue;  // the LF that follows stands for both
        *out++ = isOtherLineBreak(c.unicode()) ? QChar(u'\n') : c;
    }
    text.truncate(out - text.constData());
    return text;
}

QByteArray normalisedLatin1(QByteArray text) {
    const qsizetype first = text.indexOf('\r');
    if (first < 0) return text;
    char* out = text.data() + first;
    const char* in = out;
    const char* end = text.constData() + text.size();
    while (in != end) {
        const char c = *in++;
        if (c == '\r' && in != end && *in == '\n') continue;
        *out++ = c == '\r' ? '\n' : c;
    }
    text.truncate(out - text.constData());
    return text;
}

QString widenedLatin1(QByteArrayView text) {
    const qsizetype size = text.size();
    QString wide(size, Qt::Uninitialized);
    auto* const start = reinterpret_cast<char16_t*>(wide.data());
    char16_t* out = start;
    const char* in = text.data();
    const char* const end = in + size;
    constexpr qsizetype kBlock = 64;
    while (in != end) {
        // A block without a CR is widened as it is, without branching: the
        // compiler turns both loops into vector instructions.
        if (end - in >= kBlock) {
            unsigned found = 0;
            for (qsizetype k = 0; k < kBlock; ++k) found |= unsigned(in[k] == '\r');
            if (found == 0) {
                for (qsizetype k = 0; k < kBlock; ++k) out[k] = static_cast<unsigned char>(in[k]);
                in += kBlock;
                out += kBlock;
                continue;
            }
        }
        const char c = *in++;
        if (c == '\r' && in != end && *in == '\n') continue;  // the LF that follows stands for both
        *out++ = c == '\r' ? u'\n' : char16_t(static_cast<unsigned char>(c));
    }
    wide.truncate(out - start);
    return wide;
}

QString TextDocument::text() const {
    if (pending_.isEmpty()) return text_;
    QString all = text_;
    all.reserve(length());
    appendPiecesTo(all);
    return all;
}

qsizetype TextDocument::storageBytes() const {
    qsizetype bytes = text_.size() * qsizetype(sizeof(QChar));
    for (const Piece& piece : pending_) bytes += piece.wide.size() * qsizetype(sizeof(QChar)) + piece.latin1.size();
    return bytes;
}

void TextDocument::setText(QString text) { setWhole(normalised(std::move(text))); }

void TextDocument::setLatin1(QByteArrayView text) { setWhole(widenedLatin1(text)); }

void TextDocument::setWhole(QString text) {
    pending_.clear();
    pendingLength_ = 0;
    const QString old = std::exchange(text_, std::move(text));
    cursor_ = anchor_ = 0;
    history_.clear();
    ++revision_;
    if (onChange) onChange(TextChange{0, old, text_, /*whole=*/true});
}

void TextDocument::append(const QString& text) {
    if (text.isEmpty()) return;
    // Its line breaks made '\n' once, here (a piece that has none is not
    // copied); the length is kept, not counted anew each time.
    QString piece = normalised(text);
    const qsizetype size = piece.size();
    appendPiece(Piece{std::move(piece), {}}, size);
}

void TextDocument::appendLatin1(QByteArray text) {
    if (text.isEmpty()) return;
    QByteArray piece = normalisedLatin1(std::move(text));
    const qsizetype size = piece.size();
    appendPiece(Piece{{}, std::move(piece)}, size);
}

void TextDocument::appendPiece(Piece piece, qsizetype size) {
    const qsizetype at = length();
    pendingLength_ += size;
    pending_.append(std::move(piece));
    ++revision_;
    const Piece& kept = pending_.constLast();
    const QAnyStringView inserted =
        kept.wide.isEmpty() ? QAnyStringView(QLatin1StringView(kept.latin1)) : QAnyStringView(kept.wide);
    if (onChange) onChange(TextChange{at, {}, inserted, false, /*appended=*/true});
}

void TextDocument::appendPiecesTo(QString& text) const {
    for (const Piece& piece : pending_) {
        text += piece.wide;
        text += QLatin1StringView(piece.latin1);
    }
}

void TextDocument::absorbPieces() {
    const qsizetype at = text_.size();
    const qsizetype added = pendingLength_;
    text_.reserve(at + added);
    appendPiecesTo(text_);
    pending_.clear();
    pendingLength_ = 0;
    copied_ += added;
    history_.clear();  // like setText, a change made by the program is not undone
    cursor_ = anchor_ = text_.size();
    if (onAbsorb) onAbsorb(at, added);
}

QString TextDocument::selectedText() const {
    if (!pending_.isEmpty()) return QString();  // appending put the caret at the end
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void TextDocument::setCaret(qsizetype anchor, qsizetype cursor) {
    absorbPending();
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    cursor_ = std::clamp<qsizetype>(cursor, 0, text_.size());
}

void TextDocument::replace(qsizetype start, qsizetype count, const QString& removed, const QString& with) {
    if (start == 0 && count == text_.size()) {
        text_ = with;  // shares the new text instead of copying it
    } else {
        text_.replace(start, count, with);
    }
    ++revision_;
    if (onChange) onChange(TextChange{start, removed, with});
}

bool TextDocument::edit(qsizetype start, qsizetype end, const QString& with, EditKind kind, bool joinPrevious) {
    absorbPending();
    const QString inserted = normalised(with);
    if (start == end && inserted.isEmpty()) return false;
    Edit made{start, text_.mid(start, end - start), inserted, cursor_, anchor_};
    replace(start, end - start, made.removed, inserted);
    history_.record(std::move(made), kind, joinPrevious);
    cursor_ = anchor_ = start + inserted.size();
    return true;
}

bool TextDocument::undo() {
    absorbPending();
    if (!history_.canUndo()) return false;
    const std::vector<Edit>& step = history_.undo();
    for (auto it = step.rbegin(); it != step.rend(); ++it)
        replace(it->position, it->inserted.size(), it->inserted, it->removed);
    const Edit& first = step.front();
    if (step.size() == 1 && first.anchorBefore == first.cursorBefore) {
        // As in Qt's editor: the caret goes after the text brought back, so
        // that undoing Delete leaves it past what Delete took.
        cursor_ = anchor_ = first.position + first.removed.size();
    } else {
        // An edit that replaced a selection brings the selection back.
        anchor_ = std::min(first.anchorBefore, text_.size());
        cursor_ = std::min(first.cursorBefore, text_.size());
    }
    return true;
}

bool TextDocument::redo() {
    absorbPending();
    if (!history_.canRedo()) return false;
    const std::vector<Edit>& step = history_.redo();
    for (const Edit& made : step) replace(made.position, made.removed.size(), made.removed, made.inserted);
    cursor_ = anchor_ = step.back().position + step.back().inserted.size();
    return true;
}

}  // namespace qorvane::app
