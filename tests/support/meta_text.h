// The metadata stack speaks UTF-8 standard strings; tests hold paths and expected texts as QString.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

inline std::string utf8(const QString& text) {
    return text.toStdString();
}

inline QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

inline QStringList qt(const std::vector<std::string>& texts) {
    QStringList out;
    for (const std::string& t : texts)
        out.append(QString::fromStdString(t));
    return out;
}
