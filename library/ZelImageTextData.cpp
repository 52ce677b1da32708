// Queries of a laid-out text: where lines and characters sit, the rectangles of a selection, the
// rest of a row, the character nearest to a point.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "floor/ZelModule.h"
#include "framework/app/ZelApp.h"
#include "library/ZelImageText.h"

namespace {

// Scales a pixel length by s, then maps the viewport width onto 2 units. With pixels 100, s 1 and
// viewportWidth 800, the result is 0.25.
double toZel(double pixels, double s, double viewportWidth)
{
    return s * pixels / viewportWidth * 2;
}

// Yields 0 for an index at or past characterCount, so callers may walk beyond the text without
// reading out of bounds.
double advanceOf(ZelImageTextData data, uint32_t index)
{
    return index < data->characterCount ? data->characterAdvances[index] : 0;
}

uint32_t lineCountOf(ZelImageTextData data)
{
    // Null data counts as having no lines, which lets the line walkers below accept null.
    return data ? data->lineCount : 0;
}

}  // namespace

void ZelImageTextData_convertToZelCoordinates(ZelImageTextData data, double viewportWidth, double backingScaleFactor)
{
    // Converts the fields in place, so a second call scales everything again.
    if (!data)
        return;
    double s = ZelImageText_getVerticalScale(viewportWidth, backingScaleFactor);
    data->pixelWidth = toZel(data->pixelWidth, s, viewportWidth);
    data->pixelHeight = toZel(data->pixelHeight, s, viewportWidth);
    data->lineHeight = toZel(data->lineHeight, s, viewportWidth);
    auto convert = [&](ZelRectangle &r) {
        r.center.x = float(toZel(r.center.x, s, viewportWidth));
        r.center.y = float(toZel(r.center.y, s, viewportWidth));
        r.size.x = float(toZel(r.size.x, s, viewportWidth));
        r.size.y = float(toZel(r.size.y, s, viewportWidth));
    };
    convert(data->layoutBounds);
    for (uint32_t i = 0; i < data->lineCount; ++i)
        convert(data->lineBounds[i]);
    for (uint32_t i = 0; i < data->characterCount; ++i)
        data->characterAdvances[i] = double(float(s * data->characterAdvances[i])) / viewportWidth * 2;
}

ZelPoint2d ZelImageTextData_getPositionForLineIndex(ZelImageTextData data, uint32_t lineIndex)
{
    if (!data)
        return ZelPoint2d{0, 0};
    double lineWidth = 0;
    if (data->lineCount)
        lineWidth = data->lineBounds[std::min(lineIndex, data->lineCount - 1)].size.x;
    double x;
    if (data->alignment == ZelHorizontalAlignment_Center)
        x = -lineWidth / 2;
    else if (data->alignment == ZelHorizontalAlignment_Right)
        x = data->pixelWidth / 2 - lineWidth;
    else
        x = -data->pixelWidth / 2;
    double y = data->lineHeight * (double(data->lineCount) - double(lineIndex) - 1) - data->pixelHeight / 2;
    return ZelPoint2d{float(x), float(y)};
}

uint32_t ZelImageTextData_getLineWithCharIndex(ZelImageTextData data, uint32_t charIndex, uint32_t *outLineStart)
{
    uint32_t lineCount = lineCountOf(data);
    uint32_t first = 0, lastFirst = 0;
    for (uint32_t i = 0; i < lineCount; ++i)
    {
        uint32_t end = first + uint32_t(std::max(data->lineCharacterCounts[i], 0));
        if (end > charIndex)
        {
            if (outLineStart)
                *outLineStart = first;
            return i;
        }
        lastFirst = first;
        first = end;
    }
    if (outLineStart)
        *outLineStart = lastFirst;
    return lineCount ? lineCount - 1 : 0;
}

ZelPoint2d ZelImageTextData_getPositionForCharIndex(ZelImageTextData data, uint32_t charIndex, uint32_t *outLineIndex)
{
    if (!data)
        return ZelPoint2d{0, 0};
    // Clamped so the position past the last character is still reachable, as where a caret goes at
    // the end of the text.
    charIndex = std::min(charIndex, data->characterCount);
    uint32_t first = 0;
    uint32_t line = ZelImageTextData_getLineWithCharIndex(data, charIndex, &first);
    ZelPoint2d p = ZelImageTextData_getPositionForLineIndex(data, line);
    double x = p.x;
    for (uint32_t i = first; i < charIndex; ++i)
        x += advanceOf(data, i);
    if (outLineIndex)
        *outLineIndex = line;
    return ZelPoint2d{float(x), p.y};
}

// Returns a malloc'd array of outCount rectangles, one per line the range touches, which the
// caller frees with free. It returns null with outCount 0 when there is nothing to draw.
ZelRectangle *ZelImageTextData_getRectsForHighlight(ZelImageTextData data, uint32_t startIndex, uint32_t length,
                                                    uint32_t *outCount)
{
    if (outCount)
        *outCount = 0;
    if (!data || length == 0 || data->lineCount == 0)
        return nullptr;
    uint32_t first = 0;
    uint32_t line = ZelImageTextData_getLineWithCharIndex(data, startIndex, &first);
    ZelPoint2d p = ZelImageTextData_getPositionForLineIndex(data, line);
    double x = p.x;
    for (uint32_t i = first; i < startIndex && i < data->characterCount; ++i)
        x += advanceOf(data, i);
    p.x = float(x);

    std::vector<ZelRectangle> rects;
    // The end is computed in 64 bits so that startIndex + length cannot wrap.
    uint64_t end = uint64_t(startIndex) + length;
    float w = 0;
    for (uint64_t i = startIndex; i < end; ++i)
    {
        uint64_t lineEnd = uint64_t(first) + uint64_t(std::max(data->lineCharacterCounts[line], 0));
        // Past the last character and the current line's end, each further index adds no width and
        // ends no line: only the range's end emits a rectangle, so go there at once.
        if (i >= data->characterCount && i >= lineEnd)
            i = end - 1;
        w += float(advanceOf(data, uint32_t(std::min<uint64_t>(i, UINT32_MAX))));
        // A rectangle closes at the end of the range or at the end of the current line, whichever
        // comes first.
        if (i + 1 == end || i + 1 == lineEnd)
        {
            // The 0.01 floor keeps a range of zero-width characters visible. The rectangle's
            // lower-left corner lies at the pen position.
            float width = std::max(w, 0.01f), height = float(data->lineHeight);
            rects.push_back(ZelRectangle_make(p.x + width * 0.5f, p.y + height * 0.5f, width, height));
            first = uint32_t(lineEnd);
            ++line;
            // When the lines run out, the remainder of the range gets no rectangle.
            if (line >= data->lineCount)
                break;
            p = ZelImageTextData_getPositionForLineIndex(data, line);
            w = 0;
        }
    }
    if (rects.empty())
        return nullptr;
    ZelRectangle *result = static_cast<ZelRectangle *>(malloc(rects.size() * sizeof(ZelRectangle)));
    std::copy(rects.begin(), rects.end(), result);
    if (outCount)
        *outCount = uint32_t(rects.size());
    return result;
}

uint32_t ZelImageTextData_getCharIndexForLine(ZelImageTextData data, uint32_t lineIndex)
{
    uint32_t sum = 0;
    // Sums the counts of the lines before lineIndex. An index past the last line yields the total
    // over all lines.
    uint32_t lines = std::min(lineIndex, lineCountOf(data));
    for (uint32_t i = 0; i < lines; ++i)
        sum += uint32_t(std::max(data->lineCharacterCounts[i], 0));
    return sum;
}

ZelRectangle ZelImageTextData_layoutRowAtIndex(ZelImageTextData data, uint32_t charIndex, uint32_t *outCharsLeft)
{
    if (!data || data->lineCount == 0)
    {
        if (outCharsLeft)
            *outCharsLeft = 0;
        return ZelRectangle_make(0, 0, 0, 0);
    }
    uint32_t line = 0;
    ZelPoint2d p = ZelImageTextData_getPositionForCharIndex(data, charIndex, &line);
    // Characters from charIndex to the end of its line. With line start 3, line count 4 and
    // charIndex 5, the result is 2.
    int64_t left = int64_t(ZelImageTextData_getCharIndexForLine(data, line)) + data->lineCharacterCounts[line] -
                   int64_t(charIndex);
    if (outCharsLeft)
        *outCharsLeft = uint32_t(std::max<int64_t>(left, 0));
    // The width runs from the character's x to lineBounds' width, measured in the same
    // coordinates.
    float width = data->lineBounds[line].size.x - p.x, height = float(data->lineHeight);
    return ZelRectangle_make(p.x + width * 0.5f, p.y + height * 0.5f, width, height);
}

uint32_t ZelImageTextData_getNearestCharToPoint(ZelImageTextData data, ZelPoint2d point)
{
    if (!data)
        return 0;
    if (data->lineCount == 0)
        return data->characterCount;
    double x = point.x, y = point.y;
    // The low two bits of anchor pick the horizontal shift and the next two bits pick the vertical
    // shift. Only the values 0 and 2 move the point, each by half the image size.
    int64_t horizontal = data->anchor % 4, vertical = data->anchor / 4 % 4;
    if (horizontal == 0)
        x -= data->pixelWidth / 2;
    else if (horizontal == 2)
        x += data->pixelWidth / 2;
    if (vertical == 0)
        y += data->pixelHeight / 2;
    else if (vertical == 2)
        y -= data->pixelHeight / 2;

    uint32_t first = 0;
    for (uint32_t i = 0; i < data->lineCount; ++i)
    {
        ZelPoint2d q = ZelImageTextData_getPositionForLineIndex(data, i);
        bool last = i + 1 == data->lineCount;
        uint32_t n = uint32_t(std::max(data->lineCharacterCounts[i], 0));
        // A line below the point is skipped (unless it is the last line), and its characters are
        // added to the running start index.
        if (!last && !(y > q.y))
        {
            first += n;
            continue;
        }
        // On the last line the far end is the position after its final character. On any other
        // line it is the line's final character, normally its line break.
        uint32_t rowEnd = last ? first + n : (n ? first + n - 1 : first);
        if (x < q.x)
            return first;
        if (x > q.x + data->lineBounds[i].size.x)
            return rowEnd;
        double runningX = q.x;
        for (uint32_t j = 0; j < n; ++j)
        {
            double advance = advanceOf(data, first + j);
            // Picks the first character whose midpoint lies to the right of the point.
            if (runningX + advance * 0.5 > x)
                return first + j;
            runningX += advance;
        }
        return rowEnd;
    }
    return data->characterCount;
}
