#include "app/text_bridge.h"

#include <algorithm>
#include <string>

#include "text/whitespace.h"

namespace qorvane::app {

CodePageText toCipherText(const QString& boxText) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(boxText.utf16()),
                                    static_cast<std::size_t>(boxText.size()));
    return utf16ToCodePage(units, /*lineFeedsAsCrLf=*/true);
}

CodePageText toCipherToken(const QString& boxText) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(boxText.utf16()),
                                    static_cast<std::size_t>(boxText.size()));
    // A token's digits are ASCII, which code page 936 keeps as they are:
    // they are copied across, and only a box holding other characters goes
    // through the conversion. The bytes are appended a block at a time to
    // memory reserved beforehand, so that each is written once.
    CodePageText token;
    token.bytes.reserve(units.size());
    constexpr std::size_t kBlock = 64;
    char block[kBlock];
    std::size_t i = 0;
    while (i < units.size()) {
        std::size_t kept = 0;
        const std::size_t end = std::min(units.size(), i + kBlock);
        if (end - i == kBlock) {
            // Printable ASCII throughout, as a token without white space is:
            // copied without a branch, in vector instructions.
            unsigned other = 0;
            for (std::size_t k = 0; k < kBlock; ++k) other |= unsigned(units[i + k] - 0x21u > 0x7Eu - 0x21u);
            if (other == 0) {
                for (std::size_t k = 0; k < kBlock; ++k) block[k] = static_cast<char>(units[i + k]);
                token.bytes.append(block, kBlock);
                i = end;
                continue;
            }
        }
        for (; i < end; ++i) {
            const char16_t unit = units[i];
            if (unit > u' ' && unit < 0x80) {  // the digits, and what is not white space either
                block[kept++] = static_cast<char>(unit);
                continue;
            }
            if (isTokenSpace(unit)) continue;
            if (unit >= 0x80 || unit == 0) {  // converted (or refused) as any text is
                std::u16string rest;
                for (const char16_t u : units) {
                    if (!isTokenSpace(u)) rest.push_back(u);
                }
                return utf16ToCodePage(rest, /*lineFeedsAsCrLf=*/true);
            }
            block[kept++] = static_cast<char>(unit);
        }
        token.bytes.append(block, kept);
    }
    return token;
}

QString fromCipherText(std::string_view text) {
    // Never more units than bytes: one for each byte, pair or sequence.
    QString shown(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
    const std::size_t units = codePageToUtf16(text, reinterpret_cast<char16_t*>(shown.data()));
    shown.truncate(static_cast<qsizetype>(units));
    return shown;
}

QString refusalMessage(const Refusal& refusal, const QString& what) {
    const QString code =
        QStringLiteral("U+%1").arg(static_cast<uint>(refusal.character), 4, 16, QLatin1Char('0')).toUpper();
    const QString where = QString::fromUtf16(u"%1第 %2 个字符").arg(what).arg(refusal.index + 1);
    switch (refusal.reason) {
        case Refusal::Reason::ZeroCharacter:
            return QString::fromUtf16(u"无法加密：%1是空字符 U+0000。").arg(where);
        case Refusal::Reason::Malformed:
            return QString::fromUtf16(u"无法加密：%1 %2 是不成对的代理项。").arg(where, code);
        case Refusal::Reason::NotInCodePage:
            break;
    }
    return QString::fromUtf16(u"无法加密：%1 %2 不能用代码页 936 或 GB18030 表示。").arg(where, code);
}

}  // namespace qorvane::app
