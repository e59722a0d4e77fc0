#include "text/gbk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <utility>

namespace tidelark {
namespace {

// glibc's "GBK" is Microsoft's code page 936 ("CP936" is only an alias of it),
// including the euro sign at 0x80. No //TRANSLIT or //IGNORE: a character that
// has no GBK form must fail the conversion, not turn into a question mark.
constexpr const char* kGbkName = "GBK";
constexpr const char* kUtf8Name = "UTF-8";

// An iconv handle carries conversion state and must not be shared between
// threads; the news fetches convert on worker threads, so each thread keeps
// its own pair of handles.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::optional<std::string> convert(std::string_view input) {
        if (!valid()) {
            return std::nullopt;
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr); // back to the initial state

        // Neither direction more than triples the length (GBK 0x80 becomes three UTF-8 bytes).
        std::string output(input.size() * 3 + 4, '\0');
        // iconv's interface is not const-correct; it only reads the input.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();

        while (inLeft > 0) {
            if (iconv(handle_, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno != E2BIG) {
                return std::nullopt; // EILSEQ: invalid or unrepresentable; EINVAL: cut off at the end
            }
            const std::size_t used = output.size() - outLeft;
            output.resize(output.size() * 2);
            out = output.data() + used;
            outLeft = output.size() - used;
        }
        if (iconv(handle_, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
            return std::nullopt;
        }
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t handle_;
};

} // namespace

std::optional<std::string> utf8ToGbk(std::string_view utf8) {
    // glibc's iconv drops the tag characters U+E0000..U+E007F without a word
    // (UTF-8 F3 A0 80 80 .. F3 A0 81 BF). GBK holds none of them, so they are
    // refused like every other character it cannot hold. 0xF3 only ever starts a
    // character, so a plain search finds exactly these.
    if (utf8.find("\xF3\xA0\x80") != std::string_view::npos || utf8.find("\xF3\xA0\x81") != std::string_view::npos) {
        return std::nullopt;
    }
    thread_local Converter converter(kGbkName, kUtf8Name);
    return converter.convert(utf8);
}

std::optional<std::string> gbkToUtf8(std::string_view gbk) {
    thread_local Converter converter(kUtf8Name, kGbkName);
    return converter.convert(gbk);
}

std::string gbkToUtf8Replacing(std::string_view gbk) {
    if (auto whole = gbkToUtf8(gbk)) {
        return *std::move(whole);
    }
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
    std::string out;
    out.reserve(gbk.size() * 3 / 2 + 3);
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto lead = static_cast<unsigned char>(gbk[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // 0x80 is the euro sign on its own; 0x81..0xFE lead a pair whose trail byte is
        // 0x40..0x7E or 0x80..0xFE; 0xFF starts nothing.
        const auto trail = i + 1 < gbk.size() ? static_cast<unsigned char>(gbk[i + 1]) : 0u;
        const bool leadsPair = lead >= 0x81 && lead <= 0xFE;
        const bool trailFits = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
        const std::size_t length = leadsPair && trailFits ? 2 : 1;
        if (length == 2 || lead == 0x80) {
            if (auto one = gbkToUtf8(gbk.substr(i, length))) {
                out += *one;
                i += length;
                continue;
            }
        }
        out += kReplacement;
        // An unassigned pair goes as one character, unless its second byte is a letter of its own.
        i += (length == 2 && trail >= 0x80) ? 2 : 1;
    }
    return out;
}

std::string gbk(std::string_view utf8Literal) {
    auto converted = utf8ToGbk(utf8Literal);
    if (!converted) {
        std::fprintf(stderr, "tidelark: literal has no GBK form: %.*s\n", static_cast<int>(utf8Literal.size()),
                     utf8Literal.data());
        std::abort();
    }
    return *std::move(converted);
}

} // namespace tidelark
