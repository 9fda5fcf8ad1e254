/*
 * Turns the bytes of a property list into a tree of PropertyList values, from either the XML or
 * the binary encoding. decode picks the encoding by the leading bytes and passes the input to a
 * reader that is built for one call and thrown away. Both readers work by recursive descent: a
 * container reads its children one level deeper and moves them into itself. A failure anywhere
 * comes back as an empty optional through the whole recursion, so callers get no partial tree. The
 * XML reader keeps a cursor into the text, while the binary reader follows object numbers through
 * an offset table and keeps count of what it has produced.
 */
#include "render/PropertyList.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace snoozle {

// Null means either that this value is not a dictionary or that the key is absent. The pointer
// leads into this value's own map, so it must not outlive the value or the removal of that entry.
const PropertyList* PropertyList::find(const std::string& key) const {
    const auto* dict = dictionary();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

// A real is not converted here, even when it is whole; real() does convert in the other direction.
std::optional<int64_t> PropertyList::integer() const {
    if (const auto* i = std::get_if<int64_t>(&value)) return *i;
    return std::nullopt;
}

std::optional<double> PropertyList::real() const {
    if (const auto* d = std::get_if<double>(&value)) return *d;
    // Integers beyond 2^53 in magnitude may be rounded by this conversion.
    if (const auto* i = std::get_if<int64_t>(&value)) return double(*i);
    return std::nullopt;
}

std::optional<PropertyList> PropertyList::decode(std::span<const uint8_t> bytes) {
    static constexpr char magic[] = "bplist00";
    // The size test comes first so that memcmp stays inside short or empty input. The length is 8
    // because the array also holds a terminating zero that the file does not have.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), magic, 8) == 0) return decodeBinary(bytes);
    return decodeXML(bytes);
}

// MARK: XML

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Collects six bits per character and emits a byte whenever eight are waiting. For "TWFu", T=19
// and W=22 give 12 bits, 1238; shifting right by 4 yields 77, 'M', and the 4 bits left over start
// the next byte. Whitespace is skipped, and padding may be missing.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : text) {
        if (isSpace(c)) continue;
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') { padding = true; continue; }
        else return std::nullopt;
        if (padding) return std::nullopt;  // data after padding
        // Bytes already emitted stay in the upper bits and are shifted out in time; at most 12 low
        // bits are still needed, so the unsigned wraparound does no harm.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t((acc >> bits) & 0xFF));
        }
    }
    // Whole groups of four leave 0 bits, two extra characters leave 4 and three leave 2. One extra
    // character leaves 6, too few for a byte.
    if (bits >= 6) return std::nullopt;  // a lone trailing character
    return out;
}

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its end, so January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative years are
    // shifted first to round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 0 for March,
    // 31 for April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2001-01-01 the year becomes
    // 2000, era 5 and day 306, so 730485 + 306 - 719468 = 11323.
    return era * 146097 + int64_t(doe) - 719468;
}

// A forward cursor over text it does not own, which must outlive the reader. Tag names are slices
// of that same text. document() may run once per reader, because neither the position nor the
// failure flag is reset.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : s_(text) {}

    std::optional<PropertyList> document() {
        skipMisc();
        // The plist element is optional, but once opened it must also be closed after the root
        // value.
        bool wrapped = false;
        if (startsWith("<plist")) {
            // Attributes such as the version are passed over unread, up to the first '>'.
            const auto close = s_.find('>', pos_);
            if (close == std::string_view::npos) return std::nullopt;
            // A self-closed plist element holds no root value, so there is nothing to return.
            if (s_[close - 1] == '/') return std::nullopt;
            pos_ = close + 1;
            wrapped = true;
        }
        auto root = value(0);
        if (!root) return std::nullopt;
        skipMisc();
        if (wrapped) {
            if (!consume("</plist>")) return std::nullopt;
            skipMisc();
        }
        // Anything left over here, such as a second root value, fails the decode instead of being
        // dropped.
        if (pos_ != s_.size()) return std::nullopt;
        return root;
    }

private:
    // substr cuts the slice short at the end of the text, so a match near the end needs no length
    // test. It throws if pos_ is past the end, hence the rule that pos_ never exceeds the size.
    bool startsWith(std::string_view what) const { return s_.substr(pos_, what.size()) == what; }
    // The cursor moves on a match alone, so a caller can try one alternative after another from
    // the same place.
    bool consume(std::string_view what) {
        if (!startsWith(what)) return false;
        pos_ += what.size();
        return true;
    }

    // Whitespace, comments, processing instructions and the document type.
    void skipMisc() {
        for (;;) {
            while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
            std::string_view end;
            if (startsWith("<!--")) end = "-->";
            else if (startsWith("<?")) end = "?>";
            else if (startsWith("<!DOCTYPE")) end = ">";
            else return;
            // Starting two characters in keeps the '?' of "<?" from also counting as the start of
            // "?>".
            const auto at = s_.find(end, pos_ + 2);
            if (at == std::string_view::npos) {
                // An unterminated construct swallows the rest of the text, so later matches fail
                // as well, and the flag lets loops stop at once.
                pos_ = s_.size();
                failed_ = true;
                return;
            }
            pos_ = at + end.size();
        }
    }

    // Reads "<name>" or "<name/>"; `empty` tells which.
    std::optional<std::string_view> openTag(bool& empty) {
        skipMisc();
        if (failed_ || !consume("<")) return std::nullopt;
        const std::size_t begin = pos_;
        while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/' && !isSpace(s_[pos_])) ++pos_;
        // The name ends at whitespace, '/' or '>'. After it just an optional '/' and '>' are
        // accepted, so an element with attributes is refused here.
        const auto name = s_.substr(begin, pos_ - begin);
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
        empty = consume("/");
        // A closing tag met where a value is expected also ends up here: its '/' stops the name at
        // once, leaving it empty.
        if (!consume(">") || name.empty()) return std::nullopt;
        return name;
    }

    bool closeTag(std::string_view name) {
        skipMisc();
        // The name is matched as a prefix; the '>' demanded below is what refuses a longer name,
        // such as "</dictx>" for "dict".
        if (!consume("</") || !consume(name)) return false;
        while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
        return consume(">");
    }

    // Character data up to the closing tag, with the predefined and numeric entities resolved.
    std::optional<std::string> text(std::string_view name) {
        // Whitespace is kept, since it belongs to strings and keys; the number and date parsers
        // trim their own input.
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) return std::nullopt;
            const char c = s_[pos_];
            if (c == '<') {
                // CDATA is copied without resolving entities. The loop then goes on, so ordinary
                // text and several CDATA sections join into one string.
                if (consume("<![CDATA[")) {
                    const auto at = s_.find("]]>", pos_);
                    if (at == std::string_view::npos) return std::nullopt;
                    out.append(s_.substr(pos_, at - pos_));
                    pos_ = at + 3;
                    continue;
                }
                // Another '<' has to lead to the closing tag. A nested element fails, while a
                // comment directly before the closing tag is skipped by closeTag.
                if (!closeTag(name)) return std::nullopt;
                return out;
            }
            if (c == '&') {
                const auto semi = s_.find(';', pos_);
                // At most 11 characters may stand between '&' and ';'. That leaves room for
                // "#x10FFFF" and turns down a stray '&' whose next semicolon is far away.
                if (semi == std::string_view::npos || semi - pos_ > 12) return std::nullopt;
                const auto entity = s_.substr(pos_ + 1, semi - pos_ - 1);
                pos_ = semi + 1;
                if (entity == "lt") out += '<';
                else if (entity == "gt") out += '>';
                else if (entity == "amp") out += '&';
                else if (entity == "quot") out += '"';
                else if (entity == "apos") out += '\'';
                else if (entity.size() > 1 && entity[0] == '#') {
                    // For "&#x41;" the entity is "#x41", the digits are "41" and base 16 gives 65,
                    // 'A'. Zero, surrogates and values above 0x10FFFF are refused, as are an empty
                    // number and characters left after it.
                    uint32_t code = 0;
                    const bool hex = entity[1] == 'x' || entity[1] == 'X';
                    const auto digits = entity.substr(hex ? 2 : 1);
                    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
                    if (ec != std::errc() || p != digits.data() + digits.size() || code > 0x10FFFF || code == 0 ||
                        (code >= 0xD800 && code <= 0xDFFF))
                        return std::nullopt;
                    appendUtf8(out, code);
                } else {
                    return std::nullopt;
                }
                continue;
            }
            out += c;
            ++pos_;
        }
    }

    static void appendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // U+20AC takes this branch: 0x20AC splits into 2, 2 and 0x2C, giving the bytes E2 82
            // AC.
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    static std::string_view trim(std::string_view v) {
        while (!v.empty() && isSpace(v.front())) v.remove_prefix(1);
        while (!v.empty() && isSpace(v.back())) v.remove_suffix(1);
        return v;
    }

    // Reads the magnitude as unsigned and applies the sign afterwards, so the full int64 range is
    // reachable, in hexadecimal too. A second sign fails, because from_chars takes none for an
    // unsigned type.
    static std::optional<int64_t> parseInteger(std::string_view v) {
        v = trim(v);
        bool negative = false;
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
            negative = v[0] == '-';
            v.remove_prefix(1);
        }
        int base = 10;
        // More than two characters are required, so a bare "0x" is read as decimal, stops at the
        // 'x' and fails.
        if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
            base = 16;
            v.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), magnitude, base);
        if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
        if (negative) {
            // The negative side reaches one further than the positive. 9223372036854775808 is
            // valid with a minus sign, and is returned as INT64_MIN directly because it cannot be
            // formed by negating a positive int64.
            if (magnitude > uint64_t(INT64_MAX) + 1) return std::nullopt;
            return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
        }
        if (magnitude > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(magnitude);
    }

    static std::optional<double> parseReal(std::string_view v) {
        v = trim(v);
        bool negative = false;
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
            negative = v[0] == '-';
            v.remove_prefix(1);
        }
        // from_chars accepts a minus sign of its own for floating point, so without this test
        // "+-5" would pass as -5.
        if (v.empty() || v[0] == '+' || v[0] == '-') return std::nullopt;
        double d = 0;
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
        // Values out of range for a double are reported through ec and fail, as does text after
        // the number.
        if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
        return negative ? -d : d;
    }

    static std::optional<double> parseDate(std::string_view v) {
        v = trim(v);
        // YYYY-MM-DDTHH:MM:SSZ
        if (v.size() != 20 || v[4] != '-' || v[7] != '-' || v[10] != 'T' || v[13] != ':' || v[16] != ':' ||
            v[19] != 'Z')
            return std::nullopt;
        // Reads exactly n digits at a fixed offset. Stopping early, as on "1x", leaves p short of
        // the end and counts as failure.
        auto num = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
            unsigned out = 0;
            auto [p, ec] = std::from_chars(v.data() + at, v.data() + at + n, out);
            if (ec != std::errc() || p != v.data() + at + n) return std::nullopt;
            return out;
        };
        auto y = num(0, 4), mo = num(5, 2), d = num(8, 2), h = num(11, 2), mi = num(14, 2), s = num(17, 2);
        // Second 60 is let through for leap seconds and counts as the first second of the next
        // minute.
        if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31 || *h > 23 || *mi > 59 ||
            *s > 60)
            return std::nullopt;
        // daysFromCivil counts from 1970, so the day number of 2001-01-01 is taken off to get the
        // 2001 epoch. 2001-01-02T00:00:10Z becomes 86410, and earlier dates come out negative.
        const int64_t days = daysFromCivil(*y, *mo, *d) - daysFromCivil(2001, 1, 1);
        return double(days) * 86400.0 + *h * 3600.0 + *mi * 60.0 + *s;
    }

    // Reads one element and, for containers, calls itself for the children. The root has depth 0;
    // the limit bounds how much stack nested input can use.
    std::optional<PropertyList> value(int depth) {
        if (depth > PropertyList::maxDepth) return std::nullopt;
        bool empty = false;
        const auto name = openTag(empty);
        if (!name) return std::nullopt;
        const std::string_view tag = *name;

        if (tag == "true" || tag == "false") {
            // "<true></true>" is accepted as well as "<true/>", provided nothing but skippable
            // matter lies between.
            if (!empty && !closeTag(tag)) return std::nullopt;
            return PropertyList{tag == "true"};
        }
        if (tag == "dict") {
            PropertyList::Dictionary dict;
            if (empty) return PropertyList{std::move(dict)};
            for (;;) {
                skipMisc();
                if (failed_) return std::nullopt;
                if (startsWith("</")) {
                    if (!closeTag("dict")) return std::nullopt;
                    return PropertyList{std::move(dict)};
                }
                bool keyEmpty = false;
                const auto keyTag = openTag(keyEmpty);
                if (!keyTag || *keyTag != "key") return std::nullopt;
                std::string key;
                // "<key/>" stands for the empty string as a key.
                if (!keyEmpty) {
                    auto k = text("key");
                    if (!k) return std::nullopt;
                    key = std::move(*k);
                }
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                // With a duplicate key the later value replaces the earlier one, as in the binary
                // reader.
                dict.insert_or_assign(std::move(key), std::move(*item));
            }
        }
        if (tag == "array") {
            PropertyList::Array array;
            if (empty) return PropertyList{std::move(array)};
            for (;;) {
                skipMisc();
                if (failed_) return std::nullopt;
                if (startsWith("</")) {
                    if (!closeTag("array")) return std::nullopt;
                    return PropertyList{std::move(array)};
                }
                auto item = value(depth + 1);
                if (!item) return std::nullopt;
                array.push_back(std::move(*item));
            }
        }

        // Scalars share this path. An empty element leaves the body empty, which is a valid string
        // or data value but fails as an integer, real or date. Unknown tags also get this far and
        // are refused at the end.
        std::string body;
        if (!empty) {
            auto t = text(tag);
            if (!t) return std::nullopt;
            body = std::move(*t);
        }
        if (tag == "string") return PropertyList{std::move(body)};
        if (tag == "integer") {
            auto i = parseInteger(body);
            if (!i) return std::nullopt;
            return PropertyList{*i};
        }
        if (tag == "real") {
            auto d = parseReal(body);
            if (!d) return std::nullopt;
            return PropertyList{*d};
        }
        if (tag == "data") {
            auto d = decodeBase64(body);
            if (!d) return std::nullopt;
            return PropertyList{std::move(*d)};
        }
        if (tag == "date") {
            auto d = parseDate(body);
            if (!d) return std::nullopt;
            // The Date wrapper makes this a separate variant alternative, so real() gives nothing
            // for a date.
            return PropertyList{PropertyList::Date{*d}};
        }
        return std::nullopt;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    // Set by skipMisc on an unterminated construct and not cleared again.
    bool failed_ = false;
};

}  // namespace

std::optional<PropertyList> PropertyList::decodeXML(std::span<const uint8_t> bytes) {
    // A view of the caller's bytes, not a copy; the resulting tree owns its strings, so it does
    // not depend on the input afterwards.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return XmlReader(text).document();
}

// MARK: Binary

namespace {

// Reads a file laid out as an 8-byte header, the objects, a table of object offsets and a 32-byte
// trailer. document() checks the trailer, object() turns a reference into an offset, and parse()
// decodes what lies there, calling object() again for children.
class BinaryReader {
public:
    explicit BinaryReader(std::span<const uint8_t> b) : b_(b) {}

    std::optional<PropertyList> document() {
        if (b_.size() < 8 + 32) return std::nullopt;
        const uint8_t* trailer = b_.data() + b_.size() - 32;
        // The trailer gives the byte width of offsets and of references, then three big-endian
        // 64-bit numbers: the object count, the root's number and the start of the offset table.
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const uint64_t count = be(trailer + 8, 8);
        const uint64_t top = be(trailer + 16, 8);
        const uint64_t table = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return std::nullopt;
        if (count == 0 || count > PropertyList::maxObjects || top >= count) return std::nullopt;
        const uint64_t limit = b_.size() - 32;
        // Dividing avoids the overflow that count * offsetSize_ could have. With limit 18, table
        // 10 and 2-byte offsets, at most 4 entries fit. The table must be known to lie within
        // limit before the subtraction, or it would wrap.
        if (table < 8 || table > limit || count > (limit - table) / offsetSize_) return std::nullopt;
        count_ = count;
        table_ = table;
        visiting_.assign(count, false);
        return object(top, 0);
    }

private:
    // Big-endian read of up to 8 bytes: 01 02 gives 258.
    static uint64_t be(const uint8_t* p, std::size_t n) {
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
        return v;
    }

    // End of the object area: objects lie between the header and the offset table.
    bool inside(uint64_t at, uint64_t length) const { return at >= 8 && at <= table_ && length <= table_ - at; }

    // A returned offset has at least one byte before the table, which is what lets parse read the
    // marker without a check. The table read itself relies on document() having checked the
    // table's extent.
    std::optional<uint64_t> offsetOf(uint64_t ref) const {
        if (ref >= count_) return std::nullopt;
        const uint64_t off = be(b_.data() + table_ + ref * offsetSize_, offsetSize_);
        if (!inside(off, 1)) return std::nullopt;
        return off;
    }

    // Length of a sized object: the low nibble, or an integer object after the marker.
    std::optional<uint64_t> length(uint64_t& at, uint8_t info) const {
        // Low nibbles 0 to 14 are the length itself. For the bytes 5F 10 14 the nibble is 15, the
        // marker 10 means a one-byte integer, the length is 20, and `at` moves on by 2 to the
        // contents.
        if (info != 0x0F) return info;
        if (!inside(at, 1)) return std::nullopt;
        const uint8_t marker = b_[at];
        if ((marker & 0xF0) != 0x10) return std::nullopt;
        const unsigned width = 1u << (marker & 0x0F);
        if (width > 8 || !inside(at + 1, width)) return std::nullopt;
        const uint64_t n = be(b_.data() + at + 1, width);
        at += 1 + width;
        // The result can be as large as 64 bits allow, so callers must bound it before
        // multiplying.
        return n;
    }

    // Called before the matching allocation. An object shared by several containers is charged
    // again on each visit, because each visit builds another copy.
    bool spend(uint64_t bytes) {
        if (bytes > budget_) return false;
        budget_ -= bytes;
        return ++objects_ <= PropertyList::maxObjects;
    }

    std::optional<PropertyList> object(uint64_t ref, int depth) {
        // visiting_ marks the objects on the current path, not those already seen. An array
        // holding itself is caught on the second entry, while two siblings may refer to the same
        // object. The range test has to precede the indexing.
        if (depth > PropertyList::maxDepth || ref >= count_ || visiting_[ref]) return std::nullopt;
        auto offset = offsetOf(ref);
        if (!offset) return std::nullopt;
        visiting_[ref] = true;
        auto out = parse(*offset, depth);
        visiting_[ref] = false;
        return out;
    }

    // The marker's high nibble gives the kind and the low nibble a size or subtype. After the
    // increment `at` is no greater than table_, so the subtractions below do not wrap.
    std::optional<PropertyList> parse(uint64_t at, int depth) {
        const uint8_t marker = b_[at];
        const uint8_t kind = marker >> 4;
        const uint8_t info = marker & 0x0F;
        ++at;
        switch (kind) {
            case 0x0:
                if (!spend(1)) return std::nullopt;
                if (info == 0x08) return PropertyList{false};
                if (info == 0x09) return PropertyList{true};
                return std::nullopt;
            case 0x1: {
                if (info > 4 || !spend(8)) return std::nullopt;
                const unsigned width = 1u << info;
                if (!inside(at, width)) return std::nullopt;
                if (width == 16) {
                    // 128-bit: only values that fit 64 bits.
                    const uint64_t high = be(b_.data() + at, 8);
                    const uint64_t low = be(b_.data() + at + 8, 8);
                    if (high == 0 && low <= uint64_t(INT64_MAX)) return PropertyList{int64_t(low)};
                    // A negative value has its upper half filled with ones: all 16 bytes FF give
                    // -1.
                    if (high == ~uint64_t(0) && low > uint64_t(INT64_MAX)) return PropertyList{int64_t(low)};
                    return std::nullopt;
                }
                const uint64_t v = be(b_.data() + at, width);
                // Shorter integers are zero-extended, so a single byte FF reads as 255; the 8-byte
                // form can come out negative.
                return PropertyList{width == 8 ? int64_t(v) : int64_t(v)};
            }
            case 0x2: {
                if ((info != 2 && info != 3) || !spend(8)) return std::nullopt;
                const unsigned width = 1u << info;
                if (!inside(at, width)) return std::nullopt;
                const uint64_t v = be(b_.data() + at, width);
                if (width == 4) {
                    float f;
                    const uint32_t u = uint32_t(v);
                    // be() has already put the bits in host order, so copying them gives the
                    // float: 3F 80 00 00 becomes 1.0.
                    std::memcpy(&f, &u, 4);
                    return PropertyList{double(f)};
                }
                double d;
                std::memcpy(&d, &v, 8);
                return PropertyList{d};
            }
            case 0x3: {
                if (info != 3 || !inside(at, 8) || !spend(8)) return std::nullopt;
                const uint64_t v = be(b_.data() + at, 8);
                double d;
                std::memcpy(&d, &v, 8);
                return PropertyList{PropertyList::Date{d}};
            }
            case 0x4:
            case 0x5: {
                auto n = length(at, info);
                // length() has moved `at` to the first content byte, so the bounds test must
                // follow it.
                if (!n || !inside(at, *n) || !spend(*n)) return std::nullopt;
                const auto* p = b_.data() + at;
                if (kind == 0x4) return PropertyList{PropertyList::Data(p, p + *n)};
                return PropertyList{std::string(reinterpret_cast<const char*>(p), *n)};
            }
            case 0x6: {
                auto n = length(at, info);
                // The length counts 16-bit units, not bytes. The division comes first so that
                // doubling cannot overflow. One unit yields at most 3 UTF-8 bytes, and a surrogate
                // pair 4 for its two, so 3 per unit covers the output.
                if (!n || *n > (table_ - at) / 2 || !inside(at, *n * 2) || !spend(*n * 3)) return std::nullopt;
                std::string out;
                for (uint64_t i = 0; i < *n; ++i) {
                    uint32_t c = uint32_t(be(b_.data() + at + 2 * i, 2));
                    if (c >= 0xD800 && c <= 0xDBFF) {
                        if (i + 1 >= *n) return std::nullopt;
                        const uint32_t lo = uint32_t(be(b_.data() + at + 2 * (i + 1), 2));
                        if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
                        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra increment
                        // below skips the low half just used.
                        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                        ++i;
                    } else if (c >= 0xDC00 && c <= 0xDFFF) {
                        return std::nullopt;
                    }
                    if (c < 0x80) {
                        out += char(c);
                    } else if (c < 0x800) {
                        out += char(0xC0 | (c >> 6));
                        out += char(0x80 | (c & 0x3F));
                    } else if (c < 0x10000) {
                        out += char(0xE0 | (c >> 12));
                        out += char(0x80 | ((c >> 6) & 0x3F));
                        out += char(0x80 | (c & 0x3F));
                    } else {
                        out += char(0xF0 | (c >> 18));
                        out += char(0x80 | ((c >> 12) & 0x3F));
                        out += char(0x80 | ((c >> 6) & 0x3F));
                        out += char(0x80 | (c & 0x3F));
                    }
                }
                return PropertyList{std::move(out)};
            }
            case 0xA:
            case 0xD: {
                auto n = length(at, info);
                if (!n) return std::nullopt;
                const uint64_t refs = kind == 0xD ? 2 : 1;
                // A dictionary needs two references per entry. Dividing first keeps the product
                // from overflowing, and the charge is made before the array reserves its space.
                if (*n > (table_ - at) / refSize_ / refs || !inside(at, *n * refs * refSize_) || !spend(*n * 16))
                    return std::nullopt;
                if (kind == 0xA) {
                    PropertyList::Array array;
                    array.reserve(std::size_t(*n));
                    for (uint64_t i = 0; i < *n; ++i) {
                        auto item = object(be(b_.data() + at + i * refSize_, refSize_), depth + 1);
                        if (!item) return std::nullopt;
                        array.push_back(std::move(*item));
                    }
                    return PropertyList{std::move(array)};
                }
                PropertyList::Dictionary dict;
                for (uint64_t i = 0; i < *n; ++i) {
                    auto key = object(be(b_.data() + at + i * refSize_, refSize_), depth + 1);
                    if (!key) return std::nullopt;
                    // The pointer leads into key, so the name must be moved out while key is still
                    // alive. A key of another kind fails the whole decode.
                    auto* name = std::get_if<std::string>(&key->value);
                    if (!name) return std::nullopt;
                    // The n key references come first, then the n value references: with n = 2,
                    // entry 1 uses slots 1 and 3.
                    auto item = object(be(b_.data() + at + (*n + i) * refSize_, refSize_), depth + 1);
                    if (!item) return std::nullopt;
                    dict.insert_or_assign(std::move(*name), std::move(*item));
                }
                return PropertyList{std::move(dict)};
            }
            default:
                // An unsupported kind fails the decode; it is not skipped.
                return std::nullopt;
        }
    }

    std::span<const uint8_t> b_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    uint64_t count_ = 0;
    uint64_t table_ = 0;
    std::vector<bool> visiting_;
    // Shared references can expand a small file a lot: cap what one decode may produce.
    uint64_t budget_ = 64u << 20;
    // Counts decoded objects, repeats included, so it can exceed the count given in the trailer.
    uint64_t objects_ = 0;
};

}  // namespace

// The header bytes are compared in decode alone; a direct call goes by the trailer.
std::optional<PropertyList> PropertyList::decodeBinary(std::span<const uint8_t> bytes) {
    return BinaryReader(bytes).document();
}

}  // namespace snoozle
