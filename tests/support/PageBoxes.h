#pragma once
#include "PageCanvas.h"

// The texts drawn into one box of a recorded page, in drawing order.
inline QStringList InBox(const RecordingCanvas::Page& p, const page::Box& box)
{
    QStringList out;
    for (const auto& t : p.texts)
        if (t.clipped && t.clip == box)
            out << t.text;
    return out;
}
