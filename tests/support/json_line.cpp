/*
 * Checks a text against JSON's grammar by recursive descent, with one cursor that moves only
 * forward. The value method picks a branch by the first character, and objects and arrays call
 * back into it for what they hold. Only the outermost object is given a place to store members;
 * nested ones are checked and kept as the slice of text the cursor passed over. The first mismatch
 * ends the whole parse, since no caller goes back to try another reading.
 */
#include "json_line.h"

#include <cctype>

namespace vurn::test {
namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}

    bool atEnd() {
        blanks();
        return i_ == s_.size();
    }

    // Expects the cursor on the brace itself, so callers skip blanks first. With a null `top`, the
    // members are checked but not stored.
    bool object(JsonObject* top) {
        if (!take('{')) return false;
        blanks();
        if (take('}')) return true;
        for (;;) {
            std::string name;
            blanks();
            if (!string(&name)) return false;
            blanks();
            if (!take(':')) return false;
            blanks();
            // Marked after the blanks and before the value, so the slice has no space around it:
            // {"a": [1, 2] } stores "[1, 2]" under a.
            const std::size_t start = i_;
            std::string decoded;
            const bool isString = i_ < s_.size() && s_[i_] == '"';
            if (isString ? !string(&decoded) : !value()) return false;
            if (top) {
                if (top->has(name)) return false;  // a member twice
                if (isString) top->strings[name] = decoded;
                else top->others[name] = s_.substr(start, i_ - start);
            }
            blanks();
            if (take('}')) return true;
            if (!take(',')) return false;
        }
    }

private:
    bool value() {
        blanks();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') return object(nullptr);
        if (c == '[') return array();
        if (c == '"') return string(nullptr);
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return number();
        return word("true") || word("false") || word("null");
    }

    bool array() {
        // The result can be ignored, because value() calls this only after seeing the bracket.
        take('[');
        blanks();
        if (take(']')) return true;
        for (;;) {
            if (!value()) return false;
            blanks();
            if (take(']')) return true;
            if (!take(',')) return false;
        }
    }

    bool number() {
        take('-');
        // A leading zero has to stand alone: in 01 the number ends after the 0, and the caller
        // then refuses the 1 because it expects a comma or a closing bracket.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits()) return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (!take('+')) take('-');
            if (!digits()) return false;
        }
        return true;
    }

    bool digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > start;
    }

    bool string(std::string* out) {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;  // a control byte must be escaped
            if (c != '\\') {
                if (out) out->push_back(static_cast<char>(c));
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            // The two strings run in parallel: n is at index 5 of the first, and the newline it
            // stands for is at index 5 of the second.
            const std::string simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
            if (const auto at = simple.find(e); at != std::string::npos) {
                if (out) out->push_back(meaning[at]);
                continue;
            }
            // Checking here that four characters remain lets the loop below read them without
            // testing for the end.
            if (e != 'u' || i_ + 4 > s_.size()) return false;
            unsigned code = 0;
            for (int k = 0; k < 4; ++k) {
                const char h = s_[i_++];
                if (!std::isxdigit(static_cast<unsigned char>(h))) return false;
                code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                             ? h - '0'
                                                             : std::tolower(static_cast<unsigned char>(h)) - 'a' + 10);
            }
            if (out) appendUtf8(*out, code);
        }
        return false;
    }

    // Code 0xE9 takes the two-byte form: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits are
    // 0x29, giving 0xA9.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    bool word(const char* w) {
        const std::string text(w);
        // Near the end of the text compare() sees a shorter piece, which simply differs, so a
        // cut-off word such as "tru" is refused.
        if (s_.compare(i_, text.size(), text) != 0) return false;
        i_ += text.size();
        return true;
    }

    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }

    // Held by reference, so the text must outlive the Reader.
    const std::string& s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<JsonObject> parseJsonObject(const std::string& text) {
    Reader reader(text);
    JsonObject object;
    reader.atEnd();  // leading blanks
    // The second atEnd() refuses anything but blanks after the closing brace.
    if (!reader.object(&object) || !reader.atEnd()) return std::nullopt;
    return object;
}

}  // namespace vurn::test
