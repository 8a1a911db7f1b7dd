/*
 * Rewords known English failure texts in Chinese by matching them against a table of patterns.
 * chinese_error_text lets a text with Chinese through, then tries the whole text, then the part
 * after its last ": ", and at last puts the text in brackets behind the fallback. The whole text
 * goes first because some wordings hold ": " themselves, such as "corrupt jpeg data: bad huffman
 * code". known() does each lookup and answers with an empty string when nothing matches.
 */
#include "utils/error_text.h"

#include "utils/text_pattern.h"
#include "utils/utf8_text.h"

#include <string_view>
#include <vector>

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
    TextPattern pattern;
    std::string chinese;
};

// Compiled once, on the first call, and kept for later ones; the order of WORDINGS is the order in
// which known() tries them.
const std::vector<CompiledWording>& compiled() {
    static const std::vector<CompiledWording> list = [] {
        std::vector<CompiledWording> out;
        for (const Wording& w : WORDINGS) {
            PatternOptions options;
            options.ignore_case = true;
            // The non-capturing group ties ^ and $ to the whole pattern without shifting the
            // numbers of its captures.
            out.push_back({TextPattern("^(?:" + std::string(w.pattern) + ")$", options), w.chinese});
        }
        return out;
    }();
    return list;
}

// Windows ends its texts with a full stop and a line break.
std::string_view bare(std::string_view text) {
    std::string_view out = trim_space(text);
    while (!out.empty() && out.back() == '.')
        out.remove_suffix(1);
    // Trimmed again, since white space may stand before the full stops just removed.
    return trim_space(out);
}

void replace_all(std::string& text, const std::string& from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement that itself holds `from`
    // cannot loop.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string known(std::string_view text) {
    const std::string_view plain = bare(text);
    for (const CompiledWording& w : compiled()) {
        PatternMatch match;
        if (!w.pattern.match(plain, match))
            continue;
        std::string out = w.chinese;
        // Capture i fills %i: "Corrupt JPEG data: found marker 0xd9 instead of RST3" has %1 = 0xd9
        // and %2 = RST3, which gives "JPEG 数据损坏：应为 RST3 标记，实为 0xd9".
        for (std::size_t i = 1; i < match.groups.size(); ++i)
            replace_all(out, "%" + std::to_string(i), match.groups[i]);
        return out;
    }
    return std::string();
}

bool holds_chinese(const std::string& text) {
    static const TextPattern han("\\p{Han}");
    return han.found_in(text);
}

std::string in_brackets(const std::string& text, std::string_view detail) {
    return text + "（" + std::string(detail) + "）";
}

} // namespace

std::string chinese_error_text(const std::string& text, const std::string& fallback) {
    if (holds_chinese(text))
        return text;
    const std::string whole = known(text);
    if (!whole.empty())
        return whole;
    const std::size_t cut = text.rfind(": ");
    // A cut at 0 would leave nothing to put in the brackets.
    if (cut != std::string::npos && cut > 0) {
        const std::string tail = known(std::string_view(text).substr(cut + 2));
        if (!tail.empty())
            return in_brackets(tail, trim_space(std::string_view(text).substr(0, cut)));
    }
    // A text that is blank or only full stops has no detail worth brackets.
    if (bare(text).empty())
        return fallback;
    return in_brackets(fallback, trim_space(text));
}
