#include "app/text_bridge.h"

#include "values/codepage.h"

namespace qorvane::app {

Text toCipherText(const QString& boxText) {
    const QByteArray utf8 = boxText.toUtf8();
    // One pass: every line break (CR LF, CR, LF, U+2028, U+2029) as CR LF.
    std::string text;
    text.reserve(static_cast<std::size_t>(utf8.size()) + static_cast<std::size_t>(boxText.count(u'\n')));
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const bool separator = c == '\xE2' && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
                               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9');
        if (c == '\n' || c == '\r' || separator) {
            text += "\r\n";
            if (separator) i += 2;
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    // Qt's UTF-8 is always well formed, so the conversion cannot refuse it.
    return utf8ToCodePage(std::move(text)).value_or(Text());
}

QString fromCipherText(Text text) {
    const std::string utf8 = codePageToUtf8(std::move(text));
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (shown.contains(u'\r')) shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return shown;
}

}  // namespace qorvane::app
