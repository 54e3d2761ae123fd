/*
 * Converts box texts to the cipher's code page bytes and back, viewing each QString's UTF-16 units
 * in place, and words the message for a character that cannot be converted.
 */
#include "app/text_bridge.h"

#include "text/whitespace.h"

namespace qorvane::app {

CodePageText toCipherText(const QString& boxText) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(boxText.utf16()),
                                    static_cast<std::size_t>(boxText.size()));
    return utf16ToCodePage(units, /*lineFeedsAsCrLf=*/true);
}

CodePageText toCipherToken(const QString& boxText) {
    return tokenToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(boxText.utf16()),
                                               static_cast<std::size_t>(boxText.size())));
}

QString fromCipherText(std::string_view text) {
    // Never more units than bytes: one for each byte, pair or sequence.
    QString shown(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    // codePageToUtf16 writes into the uninitialised buffer and returns how many units it wrote;
    // truncating to that count drops the unused tail.
    const std::size_t units = codePageToUtf16(text, reinterpret_cast<char16_t*>(shown.data()));
    shown.truncate(static_cast<qsizetype>(units));
    return shown;
}

QString refusalMessage(const Refusal& refusal, const QString& what) {
    // At least four upper-case hex digits, zero-padded: 0xd800 gives U+D800.
    const QString code =
        QStringLiteral("U+%1").arg(static_cast<uint>(refusal.character), 4, 16, QLatin1Char('0')).toUpper();
    // refusal.index counts from zero, so the message counts from one.
    const QString where = QString::fromUtf16(u"%1第 %2 个字符").arg(what).arg(refusal.index + 1);
    switch (refusal.reason) {
        case Refusal::Reason::ZeroCharacter:
            return QString::fromUtf16(u"无法加密：%1是空字符 U+0000。").arg(where);
        case Refusal::Reason::Malformed:
            return QString::fromUtf16(u"无法加密：%1 %2 是不成对的代理项。").arg(where, code);
        // Leaves the switch for the final message, which also covers any reason not listed.
        case Refusal::Reason::NotInCodePage:
            break;
    }
    return QString::fromUtf16(u"无法加密：%1 %2 不能用代码页 936 或 GB18030 表示。").arg(where, code);
}

}  // namespace qorvane::app
