/*
 * Reads recorded printouts back for tests. InBox picks the texts that were clipped to one box.
 * PagesDiffer compares two printouts page by page and returns a readable line for the first
 * mismatch. Drawing orders count on across pages, so FirstOrder finds each page's lowest order and
 * PagesDiffer compares every order relative to it; two printouts whose pages start at different
 * counts can still match. The comparison checks the page count, then the texts, then the numbers
 * of lines, boxes and images, then each of those in turn, and stops at the first difference.
 */
#pragma once
#include "PageCanvas.h"
#include <algorithm>
#include <climits>

// The texts drawn into one box of a recorded page, in drawing order.
inline QStringList InBox(const RecordingCanvas::Page& p, const page::Box& box)
{
    QStringList out;
    for (const auto& t : p.texts)
        if (t.clipped && t.clip == box)
            out << t.text;
    return out;
}

// The first drawing order of a page (orders count on across pages).
inline int FirstOrder(const RecordingCanvas::Page& p)
{
    // INT_MAX stays when the page recorded nothing. That value is only ever subtracted from orders
    // of the same page, and an empty page has none.
    int first = INT_MAX;
    for (const auto& t : p.texts) first = std::min(first, t.order);
    for (const auto& l : p.lines) first = std::min(first, l.order);
    for (const auto& r : p.rects) first = std::min(first, r.order);
    for (const auto& i : p.images) first = std::min(first, i.order);
    return first;
}

// The first difference between two recorded printouts (what is drawn, where,
// in which font, colour and order), or an empty text when they are the same.
inline QString PagesDiffer(const std::vector<RecordingCanvas::Page>& a, const std::vector<RecordingCanvas::Page>& b)
{
    // Different page counts end the comparison at once, before any page is looked at.
    if (a.size() != b.size())
        return QStringLiteral("%1 pages, %2 pages").arg(a.size()).arg(b.size());
    for (size_t p = 0; p < a.size(); ++p) {
        const auto& x = a[p];
        const auto& y = b[p];
        const QString page = QStringLiteral("page %1: ").arg(p + 1);
        // Example: page 2 of one printout starts at order 40 and of the other at 55; texts with
        // orders 42 and 57 both sit at offset 2, so they match.
        const int ox = FirstOrder(x), oy = FirstOrder(y);
        if (x.texts.size() != y.texts.size())
            return page + QStringLiteral("%1 texts, %2 texts").arg(x.texts.size()).arg(y.texts.size());
        for (size_t i = 0; i < x.texts.size(); ++i) {
            const auto& s = x.texts[i];
            const auto& t = y.texts[i];
            // Fonts, boxes and clips are compared with == inside a negation, so these types need
            // only operator==, not !=.
            if (s.text != t.text || !(s.box == t.box) || !(s.font == t.font) || s.color != t.color
                || s.clipped != t.clipped || !(s.clip == t.clip) || s.order - ox != t.order - oy)
                return page + QStringLiteral("text %1 \"%2\" against \"%3\"").arg(i).arg(s.text, t.text);
        }
        if (x.lines.size() != y.lines.size() || x.rects.size() != y.rects.size() || x.images.size() != y.images.size())
            return page + QStringLiteral("lines, boxes or images differ in number");
        for (size_t i = 0; i < x.lines.size(); ++i) {
            const auto& s = x.lines[i];
            const auto& t = y.lines[i];
            if (s.x1 != t.x1 || s.y1 != t.y1 || s.x2 != t.x2 || s.y2 != t.y2 || !(s.pen == t.pen) || s.order - ox != t.order - oy)
                return page + QStringLiteral("line %1").arg(i);
        }
        for (size_t i = 0; i < x.rects.size(); ++i) {
            const auto& s = x.rects[i];
            const auto& t = y.rects[i];
            if (!(s.box == t.box) || s.fill != t.fill || s.outlined != t.outlined || !(s.pen == t.pen)
                || s.ellipseWidth != t.ellipseWidth || s.ellipseHeight != t.ellipseHeight || s.order - ox != t.order - oy)
                return page + QStringLiteral("box %1").arg(i);
        }
        for (size_t i = 0; i < x.images.size(); ++i)
            if (!(x.images[i].box == y.images[i].box) || x.images[i].size != y.images[i].size
                || x.images[i].order - ox != y.images[i].order - oy)
                return page + QStringLiteral("image %1").arg(i);
    }
    return {};
}
