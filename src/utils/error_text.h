// Chinese wording for the failure texts that reach the user from the operating system, Qt's file classes
// and the JPEG decoder, which all speak English.
#pragma once

#include <QString>

// The Chinese text of a known failure ("File exists" gives "文件已存在"), with the variable detail of the
// original (bytes, sizes) kept in parentheses. "what: failure" with a known failure after the last ": "
// gives the Chinese text with "what" in parentheses. Any other English text gives `fallback` with the
// original in parentheses; a text that already holds Chinese comes back unchanged.
QString chinese_error_text(const QString& text, const QString& fallback = QStringLiteral("系统错误"));
