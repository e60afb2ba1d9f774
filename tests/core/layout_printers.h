/*
 * Gives GoogleTest a readable form for the layout's value types, which it would otherwise show as
 * raw bytes. It finds these overloads by argument-dependent lookup, so they have to stay in the
 * namespace of the types.
 */
#pragma once

// How GoogleTest prints the layout's records in a failure message.

#include "core/form_layout.h"
#include "core/scaling.h"

#include <ostream>

namespace tarn {

inline void PrintTo(const TPoint& point, std::ostream* out) {
    *out << point.X << ", " << point.Y;
}

inline void PrintTo(const TSize& size, std::ostream* out) {
    *out << size.Width << " x " << size.Height;
}

inline void PrintTo(const TRect& rect, std::ostream* out) {
    *out << rect.Left << ", " << rect.Top << ", " << rect.Width << " x " << rect.Height;
}

// {"MS Sans Serif", 13, true} prints as "MS Sans Serif" 13 px bold; a font that is not bold gets
// no suffix.
inline void PrintTo(const TFontSpec& font, std::ostream* out) {
    *out << '"' << font.Family << "\" " << font.PixelSize << " px" << (font.Bold ? " bold" : "");
}

inline void PrintTo(const TColour& colour, std::ostream* out) {
    *out << "rgb(" << colour.Red << ", " << colour.Green << ", " << colour.Blue << ")";
}

} // namespace tarn
