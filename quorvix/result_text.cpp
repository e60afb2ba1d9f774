/*
 * Maps a result number to a fixed English text by a linear search of a constant table, after a
 * range check has set aside numbers outside the error band. The texts are string literals, so a
 * caller may keep the pointer and must not free it.
 */
#include "quorvix/result_text.h"

#include "quorvix.h"

namespace quorvix {
namespace {

struct TResultText {
    int32_t Code;
    const char* Text;
};

// Short enough for one line of a message; what each code means in full is quorvix.h's.
constexpr TResultText Texts[] = {
    {QUORVIX_E_NO_FILE_NAME, "no file name given"},
    {QUORVIX_E_NOT_FOUND, "no such file or directory"},
    {QUORVIX_E_UNREADABLE, "cannot read the file or directory"},
    {QUORVIX_E_DAMAGED, "not a PDF file, or damaged beyond repair"},
    {QUORVIX_E_PASSWORD, "the file needs a password"},
    {QUORVIX_E_SEPARATE_AT_PAGE, "the first page is below 1 or past the last page"},
    {QUORVIX_E_PAGE_COUNT, "the page count is below 1"},
    {QUORVIX_E_POSITION, "the position is not 1 to 6"},
    {QUORVIX_E_TEXT_COLOUR, "the text colour is not 1 to 7"},
    {QUORVIX_E_WRITE, "the index file cannot be written"},
    {QUORVIX_E_NO_PDF, "the directory holds no PDF file"},
    {QUORVIX_E_TOO_MANY, "too many pages or files for a result"},
    {QUORVIX_E_LIMITS, "the file exceeds the library's limits"},
    {QUORVIX_E_UNEXPECTED, "an unexpected failure"},
};

} // namespace

const char* ResultText(int32_t result) noexcept {
    // Both bounds belong to the band. A result such as 4 leaves here and never reaches the search,
    // so "unknown error" is left for a number within the band that has no row.
    if (result < QUORVIX_ERROR_FIRST || result > QUORVIX_ERROR_LAST) {
        return "no error";
    }
    for (const TResultText& text : Texts) {
        if (text.Code == result) {
            return text.Text;
        }
    }
    return "unknown error";
}

} // namespace quorvix
