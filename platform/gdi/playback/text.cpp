// Text records: the opaque and clipping rectangles, the background, the
// alignment to the reference point, character spacing arrays and escapement.
// Glyphs come from QtGui's font engine through the face substitutes, and glyph
// numbers from the named face itself when it is installed; without a
// QGuiApplication there is no font engine and only the rectangles paint.
#include "platform/gdi/playback/player.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorim::gdi::playback {
namespace {

constexpr double kMaxFontPixels = 4096;

// Code page 1252 for the 8-bit text records.
QString fromAnsi(const std::uint8_t* text, std::uint32_t count) {
    static const char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString s;
    s.reserve(int(count));
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t c = text[i];
        s.append(QChar(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c)));
    }
    return s;
}

// `count` characters at `at`: 16-bit ones when `wide`, else code page 1252;
// nothing when they do not fit the record.
std::optional<QString> recordText(const RecordReader& r, std::uint32_t at, std::uint32_t count, bool wide) {
    if (!r.contains(at, std::uint64_t(count) * (wide ? 2 : 1)))
        return std::nullopt;
    if (!wide)
        return fromAnsi(r.at(at), count);
    QString text(qsizetype(count), QChar(u' '));
    for (std::uint32_t i = 0; i < count; ++i)
        text[int(i)] = QChar(r.u16(at + 2 * i));
    return text;
}

// A LOGFONT's font in `family`, at the device size its height and width give
// under the transform's scales.
QFont deviceFont(const FontDef& def, const QString& family, double xScale, double yScale) {
    QFont font(family);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setWeight(QFont::Weight(std::clamp(def.weight == 0 ? 400 : def.weight, 1, 1000)));
    font.setItalic(def.italic);
    // A negative height is the character height (the em), a positive one the
    // cell height, ascent plus descent; 0 asks for the default size.
    const double requested = (def.height == 0 ? 12 : std::fabs(def.height)) * yScale;
    font.setPixelSize(int(std::clamp(requested, 1.0, kMaxFontPixels)));
    if (def.height > 0) {
        const QFontMetricsF cell(font);
        if (cell.height() > 0)
            font.setPixelSize(int(std::clamp(requested * requested / cell.height(), 1.0, kMaxFontPixels)));
    }
    if (def.width != 0) {
        const QFontMetricsF m(font);
        const double average = m.averageCharWidth();
        if (average > 0)
            font.setStretch(
                std::clamp(int(std::lround(100 * std::fabs(def.width) * xScale / average)), 1, 4000));
    }
    return font;
}

// Glyph numbers belong to the writer's font: they are drawn only from the
// face the record names, installed under that very name, never from a
// substitute. Invalid when that face is not installed.
QRawFont namedFaceGlyphs(const FontDef& def, double xScale, double yScale) {
    if (def.face.trimmed().isEmpty())
        return {};
    const QRawFont raw = QRawFont::fromFont(deviceFont(def, def.face, xScale, yScale));
    if (!raw.isValid() || raw.familyName().compare(def.face.trimmed(), Qt::CaseInsensitive) != 0)
        return {};
    return raw;
}

// One glyph per number, at `x` along the baseline.
QGlyphRun glyphRun(const QRawFont& font, const QString& glyphs, const std::vector<double>& x,
                   double baseline) {
    QList<quint32> indexes;
    QList<QPointF> positions;
    for (int i = 0; i < glyphs.size(); ++i) {
        indexes.push_back(glyphs[i].unicode());
        positions.push_back(QPointF(x[std::size_t(i)], baseline));
    }
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    return run;
}

// Underline and strike-out are one line each across the whole string, from
// its start to the end of its last advance, however its characters were
// placed, at the font's own position and thickness.
void drawTextLines(QPainter& painter, const FontDef& def, const QFontMetricsF& metrics, double startX,
                   double width, double baseline, const QColor& colour) {
    const double thickness = std::max(metrics.lineWidth(), 1.0);
    const auto line = [&](double centre) {
        painter.fillRect(QRectF(startX, centre - thickness / 2, width, thickness).normalized(), colour);
    };
    if (def.underline)
        line(baseline + metrics.underlinePos());
    if (def.strikeOut)
        line(baseline - metrics.strikeOutPos());
}

} // namespace

void Player::drawText(QPointF reference, const QString& text, const std::vector<double>& dx, UINT options,
                      const std::optional<RECTL>& box) {
    applyClip();
    painter_.save();
    painter_.setCompositionMode(QPainter::CompositionMode_SourceOver); // raster operations leave text alone
    painterRop_ = -1;
    if (box) {
        const QRect pixels = devicePixels(deviceRect(*box).normalized());
        // Writers fill rectangles with empty opaque text: the rectangle is the point.
        if (options & ETO_OPAQUE)
            painter_.fillRect(pixels, qtColor(state_.bkColor));
        if (options & ETO_CLIPPED)
            painter_.setClipRect(pixels, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    const FontDef& def = std::get<FontDef>(*state_.font);
    const double xScale = Player::xScale();
    const double yScale = std::hypot(transform_.m21(), transform_.m22());
    const bool glyphIndexes = options & ETO_GLYPH_INDEX;
    const QRawFont glyphFont = glyphIndexes && !text.isEmpty() && QGuiApplication::instance()
                                   ? namedFaceGlyphs(def, xScale, yScale)
                                   : QRawFont();
    if (text.isEmpty() || !QGuiApplication::instance() || (glyphIndexes && !glyphFont.isValid())) {
        painter_.restore();
        return;
    }
    const QFont font = deviceFont(def, glyphIndexes ? def.face : substituteFace(def.face), xScale, yScale);
    const QFontMetricsF metrics(font);

    // Positions along the baseline: the spacing array when there is one.
    std::vector<double> advance(std::size_t(text.size()));
    double width = 0;
    if (!dx.empty()) {
        for (int i = 0; i < text.size(); ++i) {
            advance[std::size_t(i)] = width;
            width += dx[std::size_t(i)] * xScale;
        }
    } else if (glyphIndexes) {
        QList<quint32> indexes;
        for (QChar c : text)
            indexes.push_back(c.unicode());
        const QList<QPointF> advances = glyphFont.advancesForGlyphIndexes(indexes);
        for (int i = 0; i < text.size() && i < advances.size(); ++i) {
            advance[std::size_t(i)] = width;
            width += advances[i].x();
        }
    } else {
        width = metrics.horizontalAdvance(text);
    }
    const UINT horizontal = state_.textAlign & TA_CENTER;
    const UINT vertical = state_.textAlign & TA_BASELINE;
    const bool updateCp = state_.textAlign & TA_UPDATECP;
    const QPointF origin = clampDevice(toDevice(updateCp ? state_.position : reference));
    const double startX = horizontal == TA_CENTER ? -width / 2 : horizontal == TA_RIGHT ? -width : 0;
    const double baseline = vertical == TA_BASELINE ? 0
                            : vertical == TA_BOTTOM ? -metrics.descent()
                                                    : metrics.ascent();

    painter_.translate(origin);
    // Escapement turns the baseline anticlockwise, in tenths of a degree.
    double angle = def.escapement / 10.0;
    if (transform_.m12() != 0 || transform_.m21() != 0)
        angle += std::atan2(-transform_.m12(), transform_.m11()) * 180 / std::numbers::pi;
    if (angle != 0)
        painter_.rotate(-angle);
    if (state_.bkMode == OPAQUE)
        painter_.fillRect(QRectF(startX, baseline - metrics.ascent(), width, metrics.height()),
                          qtColor(state_.bkColor));
    painter_.setFont(font);
    painter_.setPen(qtColor(state_.textColor));
    if (glyphIndexes) {
        std::vector<double> x(advance);
        for (double& v : x)
            v += startX;
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun(glyphFont, text, x, baseline));
    } else if (dx.empty()) {
        painter_.drawText(QPointF(startX, baseline), text);
    } else {
        for (int i = 0; i < text.size(); ++i)
            painter_.drawText(QPointF(startX + advance[std::size_t(i)], baseline), QString(text[i]));
    }
    drawTextLines(painter_, def, metrics, startX, width, baseline, qtColor(state_.textColor));
    painter_.restore();
    if (updateCp) {
        const double direction = horizontal == TA_RIGHT ? -1 : horizontal == TA_CENTER ? 0 : 1;
        state_.position += QPointF(direction * width / std::max(xScale, 1e-9), 0);
    }
}

// EMRTEXT at `at`: reference point, count, string offset, options, rectangle,
// offset of the spacing array; offsets count from the record's start.
void Player::playExtTextOut(const RecordReader& r, std::uint32_t at, bool wide) {
    const QPointF reference(r.i32(at), r.i32(at + 4));
    const std::uint32_t count = r.u32(at + 8), offString = r.u32(at + 12);
    const UINT options = r.u32(at + 16);
    const RECTL box = r.rect(at + 20);
    const std::uint32_t offDx = r.u32(at + 36);
    const std::optional<QString> text = recordText(r, offString, count, wide);
    if (!text)
        return;
    std::vector<double> dx;
    const std::uint32_t step = options & ETO_PDY ? 8 : 4;
    if (offDx != 0 && count != 0 && r.contains(offDx, std::uint64_t(count) * step)) {
        dx.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            dx[i] = r.i32(offDx + step * i);
    }
    const bool hasBox = (options & (ETO_OPAQUE | ETO_CLIPPED)) && !(options & ETO_NO_RECT);
    drawText(reference, *text, dx, options, hasBox ? std::optional<RECTL>(box) : std::nullopt);
}

// SMALLTEXTOUT: x, y, count, options, graphics mode, two scales, the
// rectangle unless ETO_NO_RECT, then 8- or 16-bit characters.
void Player::playSmallTextOut(const RecordReader& r) {
    const UINT options = r.u32(20);
    const std::uint32_t count = r.u32(16);
    const bool hasRect = !(options & ETO_NO_RECT);
    const std::uint32_t textAt = hasRect ? 52 : 36;
    const std::optional<QString> text = recordText(r, textAt, count, !(options & ETO_SMALL_CHARS));
    if (!text)
        return;
    drawText(QPointF(r.i32(8), r.i32(12)), *text, {}, options,
             hasRect && (options & (ETO_OPAQUE | ETO_CLIPPED)) ? std::optional<RECTL>(r.rect(36))
                                                               : std::nullopt);
}

bool Player::playTextRecord(const PlayRecord& record, const RecordReader& r) {
    switch (record.type) {
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
        playExtTextOut(r, 36, record.type == EMR_EXTTEXTOUTW);
        return true;
    case EMR_POLYTEXTOUTW:
    case EMR_POLYTEXTOUTA: {
        // bounds, graphics mode, two scales, count, then that many EMRTEXT
        const std::uint32_t strings = r.u32(36);
        for (std::uint32_t i = 0; i < strings && r.contains(40 + std::uint64_t(i) * 40, 40); ++i)
            playExtTextOut(r, 40 + 40 * i, record.type == EMR_POLYTEXTOUTW);
        return true;
    }
    case EMR_SMALLTEXTOUT:
        playSmallTextOut(r);
        return true;
    default:
        return false;
    }
}

} // namespace pelorim::gdi::playback
