/*
 * Makes GDI fonts from the layout's font descriptions and measures text in them. The measures for
 * a TFontSpec make a font for one call and pass it to the static overloads, which select it into a
 * memory device context of their own. Both helper classes release their GDI objects in their
 * destructors, so a measure that throws leaves none behind.
 */
#include "win32/fonts.h"

#include "win32/ansi_text.h"

#include <limits>
#include <stdexcept>

namespace tarn {

namespace {

// A screen-compatible memory device context with `font` selected, for measuring.
class TMeasuringContext {
public:
    explicit TMeasuringContext(HFONT font) : Context(CreateCompatibleDC(nullptr)) {
        if (Context == nullptr) {
            throw std::runtime_error("No device context to measure a font in");
        }
        Previous = SelectObject(Context, font);
    }
    ~TMeasuringContext() {
        // A font still selected in a device context must not be deleted, so the previous one goes
        // back in before the context, and later the font, is released.
        SelectObject(Context, Previous);
        DeleteDC(Context);
    }
    TMeasuringContext(const TMeasuringContext&) = delete;
    TMeasuringContext& operator=(const TMeasuringContext&) = delete;
    HDC Get() const { return Context; }

private:
    HDC Context;
    HGDIOBJ Previous = nullptr;
};

// Owns a GDI font made for one measure.
class TOwnedFont {
public:
    explicit TOwnedFont(const TFontSpec& font) : Font(CreateLayoutFont(font)) {}
    ~TOwnedFont() { DeleteObject(Font); }
    TOwnedFont(const TOwnedFont&) = delete;
    TOwnedFont& operator=(const TOwnedFont&) = delete;
    HFONT Get() const { return Font; }

private:
    HFONT Font;
};

} // namespace

HFONT CreateLayoutFont(const TFontSpec& font) {
    const std::string family = AnsiFromUtf8(font.Family);
    // The minus sign asks for the height of the characters without the internal leading: a
    // PixelSize of 13 is passed as -13. An unknown family is no failure here, as GDI then picks a
    // substitute when the font is selected.
    HFONT created =
        CreateFontA(-font.PixelSize, 0, 0, 0, font.Bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, family.c_str());
    if (created == nullptr) {
        throw std::runtime_error("The font " + family + " cannot be made");
    }
    return created;
}

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) {
        // Without a usable answer from the screen, the layout counts as shown at its design
        // density.
        return DesignPixelsPerInch;
    }
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch > 0 ? pixelsPerInch : DesignPixelsPerInch;
}

int TGdiMeasure::TextHeight(const TFontSpec& font) const {
    // The temporary font lives until the whole statement ends, so it outlasts the device context
    // that measures with it.
    return TextHeight(TOwnedFont(font).Get());
}

TSize TGdiMeasure::FittedSize(const std::string& text, const TFontSpec& font) const {
    return FittedSize(AnsiFromUtf8(text), TOwnedFont(font).Get());
}

int TGdiMeasure::TextHeight(HFONT font) {
    TMeasuringContext context(font);
    SIZE size{};
    if (!GetTextExtentPoint32A(context.Get(), "0", 1, &size)) {
        throw std::runtime_error("A font cannot be measured");
    }
    return size.cy;
}

TSize TGdiMeasure::FittedSize(const std::string& text, HFONT font) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        throw std::length_error("A label's text is too long to measure");
    }
    TMeasuringContext context(font);
    RECT rect{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only widens the rectangle to the text. DT_NOPREFIX counts an
    // "&" as a character of its own instead of an underline mark.
    if (DrawTextA(context.Get(), text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP) == 0) {
        throw std::runtime_error("A label's text cannot be measured");
    }
    return TSize{rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace tarn
