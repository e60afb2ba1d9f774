/* The page-extraction library's one function, Quorvix.
 *
 * Valid C and C++. The program includes it to import the function, the library includes it to
 * export it; QUORVIX_BUILDING is defined only while the library itself is compiled.
 *
 * On 32-bit Windows the function uses the calling convention of the Windows system functions
 * (__stdcall: six 32-bit stack arguments, the first at the lowest address, removed by the
 * library) and is imported from Quorvix.dll by its plain name "Quorvix". Elsewhere it is an
 * ordinary C function of libQuorvix.
 */
#ifndef QUORVIX_H
#define QUORVIX_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QUORVIX_BUILDING)
#    define QUORVIX_API __declspec(dllexport)
#  else
#    define QUORVIX_API __declspec(dllimport)
#  endif
#  if defined(_M_IX86) || defined(__i386__)
#    define QUORVIX_CALL __stdcall
#  else
#    define QUORVIX_CALL
#  endif
#else
#  if defined(QUORVIX_BUILDING)
#    define QUORVIX_API __attribute__((visibility("default")))
#  else
#    define QUORVIX_API
#  endif
#  define QUORVIX_CALL
#endif

/* Results from QUORVIX_ERROR_FIRST through QUORVIX_ERROR_LAST are error codes; every other
 * result is the function's result value. */
#define QUORVIX_ERROR_FIRST 9000
#define QUORVIX_ERROR_LAST 9999

/* The error codes. What each means, and the order in which the arguments are checked, is the
 * table "Result codes" of README.md: that table is the one statement of them. */
#define QUORVIX_E_NO_FILE_NAME 9001
#define QUORVIX_E_NOT_FOUND 9002
#define QUORVIX_E_UNREADABLE 9003
#define QUORVIX_E_DAMAGED 9004
#define QUORVIX_E_PASSWORD 9005
#define QUORVIX_E_SEPARATE_AT_PAGE 9006
#define QUORVIX_E_PAGE_COUNT 9007
#define QUORVIX_E_POSITION 9008
#define QUORVIX_E_TEXT_COLOUR 9009
#define QUORVIX_E_WRITE 9010
#define QUORVIX_E_NO_PDF 9011
#define QUORVIX_E_TOO_MANY 9012
#define QUORVIX_E_LIMITS 9013
#define QUORVIX_E_UNEXPECTED 9999

#ifdef __cplusplus
extern "C" {
#endif

/* Copies pages SeparateAtPage to SeparateAtPage + PageCount - 1 of the PDF file FileName into an
 * index file beside it whose name ends in "-idx.pdf", and shows LinkText at Position (1 top left,
 * 2 top centered, 3 top right, 4 bottom left, 5 bottom centered, 6 bottom right) in TextColour
 * (1 black, 2 white, 3 red, 4 green, 5 blue, 6 grey, 7 yellow) on its pages.
 *
 * The index file is "<stem>-idx.pdf" in the big file's directory, <stem> being the file name
 * without its last extension; it holds the pages up to the big file's last page, and the result
 * is their number. The link text is drawn in Helvetica (converted to WinAnsi, '?' for a
 * character it lacks) with a link that opens the big file at the page after the run; an empty or
 * null LinkText draws nothing. Links, bookmarks, form fields and page labels of the copied pages
 * keep working; links and bookmarks to other pages of the big file lead into it (a remote go-to
 * by relative file name), and those that lead nowhere are left out. The index file of an
 * encrypted big file keeps its encryption, passwords and permissions.
 *
 * When FileName names a directory, every file directly in it whose name ends in ".pdf" (any
 * case) but not in "-idx.pdf" gets its index file, in name order, and the result is their
 * number; the first failure ends the run with its code.
 *
 * FileName and LinkText are NUL-terminated 8-bit texts owned by the caller, or null when empty;
 * they are read during the call only: UTF-8 on Linux, in the system's ANSI code page on Windows
 * (code page 1252 in Western Europe, whose characters are WinAnsi's). Returns the result value, or
 * one of the error codes above. Never writes to stdout or stderr, keeps no state between calls,
 * only reads the big file and replaces an index file only with a complete one. */
QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                         int32_t PageCount, const char* LinkText, int32_t Position,
                                         int32_t TextColour);

#ifdef __cplusplus
}
#endif

#endif /* QUORVIX_H */
