// Builds Windows-format metafile bytes record by record, for tests that need
// exact records (including broken ones).
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace wmf_test {

// The parameters of one record, as 16-bit little-endian words.
class Params {
  public:
    Params() = default;
    Params(std::initializer_list<int> words) {
        for (int w : words)
            W(w);
    }
    // Keeps the low 16 bits, low byte first, so negative values come out in two's complement: -20
    // is 0xFFEC and becomes EC FF.
    Params& W(int v) {
        bytes.push_back(std::uint8_t(v));
        bytes.push_back(std::uint8_t(v >> 8));
        return *this;
    }
    // Low word first, so 0x00CC0020 becomes 20 00 CC 00.
    Params& D(std::uint32_t v) { return W(int(v & 0xFFFF)).W(int(v >> 16)); }
    Params& B(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Params& Bytes(const std::vector<std::uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    // A string padded to a whole word.
    Params& Str(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        // Padding follows the string's own length, not the bytes already stored, so the fields
        // after it stay word-aligned only if it started on a word.
        if (s.size() % 2)
            bytes.push_back(0);
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

class WmfBuilder {
  public:
    // A record whose size field says `sizeWords` (0: the true size).
    WmfBuilder& Record(std::uint16_t function, const Params& p, std::uint32_t sizeWords = 0) {
        // Sizes count 16-bit words: two for the size, one for the function, then the parameters
        // rounded up. A rectangle's four parameters give 3 + 4 = 7. A stated size changes only
        // this field, never the bytes appended.
        const std::uint32_t words = sizeWords ? sizeWords : std::uint32_t(3 + (p.bytes.size() + 1) / 2);
        Params head;
        head.D(words).W(function);
        records_.insert(records_.end(), head.bytes.begin(), head.bytes.end());
        records_.insert(records_.end(), p.bytes.begin(), p.bytes.end());
        if (p.bytes.size() % 2)
            records_.push_back(0);
        // Takes the stated size, so a false one also reaches the file header.
        maxRecord_ = std::max(maxRecord_, words);
        return *this;
    }

    // Common records, parameters in reading order.
    WmfBuilder& Window(int x, int y, int cx, int cy) {
        // The format stores these parameters last to first, hence y before x here and bottom,
        // right, top, left for boxes.
        return Record(0x020B, {y, x}).Record(0x020C, {cy, cx});
    }
    WmfBuilder& Pen(int style, int width, std::uint32_t color) {
        // The pen width is stored as a point whose y goes unused, hence the extra 0.
        return Record(0x02FA, Params{style, width, 0}.D(color));
    }
    WmfBuilder& Brush(int style, std::uint32_t color, int hatch = 0) {
        return Record(0x02FC, Params{style}.D(color).W(hatch));
    }
    // Slots are not tracked here; the caller works out which number each created object gets.
    WmfBuilder& Select(int slot) { return Record(0x012D, {slot}); }
    WmfBuilder& Delete(int slot) { return Record(0x01F0, {slot}); }
    WmfBuilder& Rectangle(int l, int t, int r, int b) { return Record(0x041B, {b, r, t, l}); }
    WmfBuilder& Ellipse(int l, int t, int r, int b) { return Record(0x0418, {b, r, t, l}); }
    WmfBuilder& MoveTo(int x, int y) { return Record(0x0214, {y, x}); }
    WmfBuilder& LineTo(int x, int y) { return Record(0x0213, {y, x}); }
    WmfBuilder& Polygon(std::initializer_list<std::pair<int, int>> pts, std::uint16_t function = 0x0324) {
        Params p{int(pts.size())};
        // Points are the exception to the reversed order: x comes first.
        for (auto [x, y] : pts)
            p.W(x).W(y);
        return Record(function, p);
    }
    WmfBuilder& TextOut(int x, int y, std::string_view s) {
        // The count is the unpadded length: three characters occupy four bytes but still announce
        // 3.
        return Record(0x0521, Params{int(s.size())}.Str(s).W(y).W(x));
    }
    WmfBuilder& TextColor(std::uint32_t c) { return Record(0x0209, Params{}.D(c)); }
    WmfBuilder& BkMode(int mode) { return Record(0x0102, {mode}); }
    WmfBuilder& Font(int height, int weight, std::string_view face) {
        Params p{height, 0, 0, 0, weight};
        for (int i = 0; i < 8; ++i)
            p.B(0);
        p.Str(face);
        // Str adds a zero only to odd lengths, so this word guarantees a terminator for even ones
        // too.
        p.W(0);
        return Record(0x02FB, p);
    }
    // A 24-bit bottom-up DIB, colours given top row first as 0xRRGGBB.
    static std::vector<std::uint8_t> Dib24(int width, int height, const std::vector<std::uint32_t>& topDown) {
        Params p;
        p.D(40).D(std::uint32_t(width)).D(std::uint32_t(height)).W(1).W(24).D(0).D(0).D(0).D(0).D(0).D(0);
        // Rows are padded to four bytes: width 2 needs 6 bytes and takes 8.
        const int stride = (width * 3 + 3) & ~3;
        // A positive height means the bottom row is stored first, so the input is walked
        // backwards. It must hold at least width * height colours.
        for (int row = height - 1; row >= 0; --row) {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t c = topDown[std::size_t(row * width + x)];
                // Stored as blue, green, red: 0xFF0000 becomes 00 00 FF.
                p.B(std::uint8_t(c)).B(std::uint8_t(c >> 8)).B(std::uint8_t(c >> 16));
            }
            for (int pad = width * 3; pad < stride; ++pad)
                p.B(0);
        }
        return p.bytes;
    }
    WmfBuilder& StretchDib(int x, int y, int w, int h, const std::vector<std::uint8_t>& dib, int srcW,
                           int srcH, std::uint32_t rop = 0x00CC0020) {
        return Record(0x0F43, Params{}.D(rop).W(0).W(srcH).W(srcW).W(0).W(0).W(h).W(w).W(y).W(x).Bytes(dib));
    }

    // The standard header, the records and the end record.
    std::vector<std::uint8_t> Bytes(int objects = 16) const {
        // In words: 9 for the header, 3 for the end record. A lone rectangle gives 9 + 7 + 3 = 19.
        const std::uint32_t total = std::uint32_t(9 + records_.size() / 2 + 3);
        Params h;
        h.W(1).W(9).W(0x300).D(total).W(objects).D(std::max<std::uint32_t>(maxRecord_, 3)).W(0);
        std::vector<std::uint8_t> out = h.bytes;
        out.insert(out.end(), records_.begin(), records_.end());
        Params eof;
        // Appended to the copy rather than to records_, so the builder can be extended and written
        // again.
        eof.D(3).W(0);
        out.insert(out.end(), eof.bytes.begin(), eof.bytes.end());
        return out;
    }

    // The 22-byte placeable header (with its checksum unless one is given) and Bytes().
    std::vector<std::uint8_t> Placeable(int left, int top, int right, int bottom, int inch, int checksum = -1,
                                        int objects = 16) const {
        Params h;
        h.D(0x9AC6CDD7).W(0).W(left).W(top).W(right).W(bottom).W(inch).D(0);
        std::uint16_t sum = 0;
        // XOR of the ten words before the checksum.
        for (std::size_t i = 0; i < 20; i += 2)
            sum ^= std::uint16_t(h.bytes[i] | (h.bytes[i + 1] << 8));
        // Any negative value selects the computed sum; 0 is written as given.
        h.W(checksum < 0 ? sum : checksum);
        std::vector<std::uint8_t> out = h.bytes;
        const auto body = Bytes(objects);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

  private:
    std::vector<std::uint8_t> records_;
    std::uint32_t maxRecord_ = 3;
};

} // namespace wmf_test
