#include "utils/error_text.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct Wording {
    const char* pattern; // whole text, letter case ignored; the captures fill %1, %2 of `chinese`
    const char* chinese;
};

// libjpeg's messages, which are English whatever the system's language.
const Wording WORDINGS[] = {
    {"not a jpeg file: starts with (0x[0-9a-f]{2} 0x[0-9a-f]{2})", "不是 JPEG 文件（文件开头为 %1）"},
    {"empty input file", "文件为空"},
    {"input file read error", "读取文件出错"},
    {"premature end of jpeg file", "文件不完整（JPEG 数据提前结束）"},
    {"corrupt jpeg data: premature end of data segment", "JPEG 数据损坏：数据段提前结束"},
    {"corrupt jpeg data: bad huffman code", "JPEG 数据损坏：霍夫曼编码错误"},
    {"corrupt jpeg data: bad arithmetic code", "JPEG 数据损坏：算术编码错误"},
    {"corrupt jpeg data: (\\d+) extraneous bytes before marker (0x[0-9a-f]{2})",
     "JPEG 数据损坏：标记 %2 前有 %1 个多余字节"},
    {"corrupt jpeg data: found marker (0x[0-9a-f]{2}) instead of (rst\\d)",
     "JPEG 数据损坏：应为 %2 标记，实为 %1"},
    {"unsupported jpeg process: sof type (0x[0-9a-f]{2})", "不支持的 JPEG 编码方式（SOF 类型 %1）"},
    {"sorry, arithmetic coding is not (?:implemented|supported)", "不支持算术编码的 JPEG"},
    {"unsupported jpeg data precision (\\d+)", "不支持的 JPEG 数据精度（%1 位）"},
    {"maximum supported image dimension is (\\d+) pixels", "图片尺寸超出上限（最大 %1 像素）"},
    {"image too wide for this implementation", "图片过宽，无法解码"},
    {"empty jpeg image \\(dnl not supported\\)", "JPEG 图像为空"},
    {"jpeg datastream contains no image", "JPEG 数据中没有图像"},
    {"insufficient memory \\(case \\d+\\)", "内存不足"},
    {"bogus marker length", "JPEG 标记长度无效"},
    {"bogus huffman table definition", "JPEG 霍夫曼表无效"},
    {"huffman table (0x[0-9a-f]{2}) was not defined", "JPEG 缺少霍夫曼表 %1"},
    {"quantization table (0x[0-9a-f]{2}) was not defined", "JPEG 缺少量化表 %1"},
    {"unsupported marker type (0x[0-9a-f]{2})", "不支持的 JPEG 标记 %1"},
};

struct CompiledWording {
    QRegularExpression pattern;
    QString chinese;
};

const QList<CompiledWording>& compiled() {
    static const QList<CompiledWording> list = [] {
        QList<CompiledWording> out;
        for (const Wording& w : WORDINGS) {
            out.append({QRegularExpression(QStringLiteral("^(?:%1)$").arg(QLatin1String(w.pattern)),
                                           QRegularExpression::CaseInsensitiveOption),
                        QString::fromUtf8(w.chinese)});
        }
        return out;
    }();
    return list;
}

// Windows ends its texts with a full stop and a line break.
QString bare(const QString& text) {
    QString out = text.trimmed();
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out.trimmed();
}

QString known(const QString& text) {
    const QString plain = bare(text);
    for (const CompiledWording& w : compiled()) {
        const QRegularExpressionMatch match = w.pattern.match(plain);
        if (!match.hasMatch())
            continue;
        QString out = w.chinese;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            out.replace(QStringLiteral("%") + QString::number(i), match.captured(i));
        return out;
    }
    return QString();
}

bool holds_chinese(const QString& text) {
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

} // namespace

QString chinese_error_text(const QString& text, const QString& fallback) {
    if (holds_chinese(text))
        return text;
    const QString whole = known(text);
    if (!whole.isEmpty())
        return whole;
    const qsizetype cut = text.lastIndexOf(QLatin1String(": "));
    if (cut > 0) {
        const QString tail = known(text.mid(cut + 2));
        if (!tail.isEmpty())
            return QStringLiteral("%1（%2）").arg(tail, text.left(cut).trimmed());
    }
    const QString detail = bare(text);
    if (detail.isEmpty())
        return fallback;
    return QStringLiteral("%1（%2）").arg(fallback, text.trimmed());
}
