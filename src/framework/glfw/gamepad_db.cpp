// The player's own pad mappings, added to the ones GLFW knows. GLFW takes a
// whole file or nothing, so every line is checked here first and only the
// good ones are handed over.
#include "framework/glfw/gamepad_db.h"
#include "framework/glfw/files.h"
#include "framework/glfw/paths.h"
#include "framework/glfw/skipped_lines.h"
#include "framework/glfw/window.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <unistd.h>

namespace backend {

namespace {

constexpr size_t kGuidLength = 32;
constexpr size_t kMaxName = 127; // GLFW keeps names of up to this many bytes
// 4 x 2^20, or 4194304, handed to ReadFileLimited as the limit. When that call fails, none of the
// file's mappings are used.
constexpr size_t kMaxFile = 4u << 20;

// Plain comparisons here and in IsDigit need no locale and take a negative char as it is, which
// std::isxdigit and std::isdigit do not.
bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The parts of a pad that take an input element as their value.
bool IsElementKey(std::string_view key) {
    // Matched whole and case-sensitively. A key that is not listed, such as "platform", makes the
    // caller skip the IsElement check on its value.
    static const char *const kKeys[] = {"a",
                                        "b",
                                        "x",
                                        "y",
                                        "back",
                                        "start",
                                        "guide",
                                        "leftshoulder",
                                        "rightshoulder",
                                        "leftstick",
                                        "rightstick",
                                        "dpup",
                                        "dpdown",
                                        "dpleft",
                                        "dpright",
                                        "leftx",
                                        "lefty",
                                        "rightx",
                                        "righty",
                                        "lefttrigger",
                                        "righttrigger"};
    if (!key.empty() && (key[0] == '+' || key[0] == '-'))
        key.remove_prefix(1);
    for (const char *k : kKeys)
        if (key == k)
            return true;
    return false;
}

// b<n>, a<n> (maybe +/- before, ~ after) or h<n>.<mask>.
bool IsElement(std::string_view v) {
    if (!v.empty() && (v[0] == '+' || v[0] == '-'))
        v.remove_prefix(1);
    // A kind letter and at least one more character, so v[0] here and v.back() below always have
    // something to read.
    if (v.size() < 2)
        return false;
    char kind = v[0];
    v.remove_prefix(1);
    // Only an axis may end in '~': "-a2~" loses its sign, then its letter, then the '~', and "2"
    // is left to check. In "b2~" the '~' stays and fails as a non-digit.
    if (kind == 'a' && v.back() == '~')
        v.remove_suffix(1);
    // One to four digits, so no number goes above 9999.
    auto digits = [](std::string_view s) {
        if (s.empty() || s.size() > 4)
            return false;
        for (char c : s)
            if (!IsDigit(c))
                return false;
        return true;
    };
    if (kind == 'b' || kind == 'a')
        return digits(v);
    if (kind == 'h') {
        // "h0.4" arrives as "0.4" and splits into "0" and "4". A second dot would end up in the
        // mask and fail there.
        size_t dot = v.find('.');
        return dot != std::string_view::npos && digits(v.substr(0, dot)) &&
               digits(v.substr(dot + 1));
    }
    return false;
}

// Returns a view into the same text, so it lives no longer than its argument. The '\r' is dropped
// at the end for files with Windows line endings.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

} // namespace

std::string GamepadMappingFile(const char *xdgConfigHome, const char *home) {
    return ConfigFile(xdgConfigHome, home, "gamecontrollerdb.txt");
}

// Stops at the first thing wrong, so `why` names one reason; it is left untouched for Blank and
// Good.
MappingLine CheckMappingLine(std::string_view line, std::string *why) {
    auto bad = [&](const std::string &reason) {
        if (why != nullptr)
            *why = reason;
        return MappingLine::Bad;
    };
    line = Trim(line);
    if (line.empty() || line[0] == '#')
        return MappingLine::Blank;
    // Splits at every comma and keeps empty fields. Even a line without a comma gives one field,
    // so fields[0] always exists.
    std::vector<std::string_view> fields;
    size_t at = 0;
    for (;;) {
        size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma == std::string_view::npos ? line.npos : comma - at));
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    std::string_view guid = fields[0];
    if (guid.size() != kGuidLength)
        return bad("the pad's GUID must be 32 hexadecimal digits");
    for (char c : guid)
        if (!IsHex(c))
            return bad("the pad's GUID must be 32 hexadecimal digits");
    if (fields.size() < 2 || Trim(fields[1]).empty())
        return bad("the pad has no name");
    if (fields[1].size() > kMaxName)
        return bad("the pad's name is longer than 127 bytes");
    // A trailing comma leaves one empty field at the end, as the format allows.
    if (fields.size() > 2 && fields.back().empty())
        fields.pop_back();
    // Just one empty field was dropped above: "GUID,name," ends up with two fields and fails here,
    // while a second trailing comma leaves an empty field that fails in the loop below.
    if (fields.size() < 3)
        return bad("the pad maps nothing");
    for (size_t i = 2; i < fields.size(); ++i) {
        std::string_view f = fields[i];
        size_t colon = f.find(':');
        // Refuses a missing colon, an empty key and an empty value. Quoted text is cut to 40 bytes
        // to keep the warnings short.
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == f.size())
            return bad("\"" + std::string(f.substr(0, 40)) + "\" is not a key:value pair");
        std::string_view key = f.substr(0, colon), value = f.substr(colon + 1);
        for (char c : key)
            if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
                  c == '+' || c == '-' || c == '~'))
                return bad("\"" + std::string(key.substr(0, 40)) + "\" is not a key");
        if (IsElementKey(key) && !IsElement(value))
            return bad("\"" + std::string(value.substr(0, 40)) + "\" is not a button, axis or hat");
    }
    return MappingLine::Good;
}

MappingFilter FilterMappings(std::string_view text) {
    MappingFilter out;
    // Blank and comment lines count too, so a reported number, starting from 1, matches the line
    // in the player's editor.
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        std::string_view line =
            text.substr(at, eol == std::string_view::npos ? text.npos : eol - at);
        // After a final newline `at` equals the size and the loop ends, so "x\ny" and "x\ny\n"
        // both count two lines.
        at = eol == std::string_view::npos ? text.size() : eol + 1;
        ++number;
        std::string why;
        switch (CheckMappingLine(line, &why)) {
        case MappingLine::Blank:
            break;
        case MappingLine::Good:
            // CheckMappingLine trims only its own view, so the line is trimmed again here to keep
            // a '\r' or indent out of what GLFW gets.
            out.good.append(Trim(line));
            out.good += '\n';
            ++out.goodCount;
            break;
        case MappingLine::Bad:
            out.skipped.Add(number, why);
            break;
        }
    }
    return out;
}

void LoadGamepadMappings() {
    std::string path = GamepadMappingFile(std::getenv("XDG_CONFIG_HOME"), HomeDir());
    // A file that does not exist is normal and passes silently; one that exists but cannot be read
    // gets a warning.
    if (path.empty() || access(path.c_str(), F_OK) != 0)
        return; // no file of the player's own: GLFW's mappings alone
    std::string text;
    if (!ReadFileLimited(path, kMaxFile, text)) {
        Warn("cannot read the pad mappings in " + path);
        return;
    }
    MappingFilter f = FilterMappings(text);
    WarnSkippedLines(path, f.skipped);
    // With no good line there is nothing to hand over, and GLFW is not called.
    if (f.goodCount > 0 && glfwUpdateGamepadMappings(f.good.c_str()) != GLFW_TRUE)
        Warn("GLFW did not take the pad mappings in " + path);
}

} // namespace backend
