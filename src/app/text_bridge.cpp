#include "app/text_bridge.h"

#include "values/codepage.h"

namespace qorvane::app {

Text toCipherText(const QString& boxText) {
    QString text = boxText;
    // A box separates its lines with U+2029 (Enter) or U+2028 (Shift+Enter).
    text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray utf8 = text.toUtf8();
    // Qt's UTF-8 is always well formed, so the conversion cannot refuse it.
    return utf8ToCodePage(utf8.toStdString()).value_or(Text());
}

QString fromCipherText(Text text) {
    const std::string utf8 = codePageToUtf8(std::move(text));
    QString shown = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return shown;
}

}  // namespace qorvane::app
