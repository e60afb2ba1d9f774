/* libQuorvix: copies a run of pages of a big PDF file into a small index file beside it.
 *
 * This header is the library's contract: what each function does, what each result means, what
 * a call does to the files around it, and how calls may run at once. It is valid C and C++. The
 * library includes it to export its functions, callers to import them; QUORVIX_BUILDING is
 * defined only while the library itself is compiled.
 *
 * Linking: `pkg-config --cflags --libs quorvix`, or in CMake `find_package(Quorvix)` and
 * `target_link_libraries(app Quorvix::Quorvix)`. On Linux the library is libQuorvix.so.0; its
 * part on qpdf (libQuorvix-qpdf.so.0, for encrypted and damaged files and for filters other than
 * Flate) sits in the folder "quorvix" beside it and is loaded from there only, by absolute path,
 * when a file first needs it. On Windows the library is Quorvix.dll, with qpdf inside.
 *
 * On 32-bit Windows every function uses the calling convention of the Windows system functions
 * (__stdcall: 32-bit stack arguments, the first at the lowest address, removed by the library)
 * and is exported by its plain name ("Quorvix", "QuorvixVersion", "QuorvixResultText"), as the
 * system's own functions are. Elsewhere they are ordinary C functions.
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

/* The version of this header. QuorvixVersion() gives the version of the library that is loaded,
 * which may be newer: within one major version a newer library keeps every function and result
 * of an older one. QUORVIX_VERSION is MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in
 * the preprocessor. */
#define QUORVIX_VERSION_MAJOR 0
#define QUORVIX_VERSION_MINOR 1
#define QUORVIX_VERSION_PATCH 0
#define QUORVIX_VERSION_STRING "0.1.0"
#define QUORVIX_VERSION                                                                            \
  (QUORVIX_VERSION_MAJOR * 10000 + QUORVIX_VERSION_MINOR * 100 + QUORVIX_VERSION_PATCH)

/* Results from QUORVIX_ERROR_FIRST through QUORVIX_ERROR_LAST are error codes; every other
 * result is the function's result value. */
#define QUORVIX_ERROR_FIRST 9000
#define QUORVIX_ERROR_LAST 9999

/* The error codes: what each means. Every error leaves the big file as it was and an older index
 * file as it was (9010 says where the one exception lies), and leaves no file of its own behind.
 * The arguments are checked in this order before any file is touched: 9001, 9006 (below 1), 9007,
 * 9008, 9009. QuorvixResultText gives each code's text in English. */

/* FileName is null or empty. */
#define QUORVIX_E_NO_FILE_NAME 9001
/* There is no file or directory of that name. */
#define QUORVIX_E_NOT_FOUND 9002
/* The file or directory cannot be read, or is neither a regular file nor a directory (also when
 * its name has become a FIFO, a device or a socket by the time it is opened). */
#define QUORVIX_E_UNREADABLE 9003
/* The file is not a PDF file, or it is damaged beyond repair. */
#define QUORVIX_E_DAMAGED 9004
/* The file is encrypted and needs a password to open. */
#define QUORVIX_E_PASSWORD 9005
/* SeparateAtPage is below 1 or past the big file's last page. */
#define QUORVIX_E_SEPARATE_AT_PAGE 9006
/* PageCount is below 1. */
#define QUORVIX_E_PAGE_COUNT 9007
/* Position is not 1 to 6. */
#define QUORVIX_E_POSITION 9008
/* TextColour is not 1 to 7. */
#define QUORVIX_E_TEXT_COLOUR 9009
/* The index file cannot be written, or what was written does not read back: a full disk, a
 * folder the caller may not write to, a directory at the index file's name, a damaged encryption
 * dictionary, a umask that leaves the caller unable to read it, two big files of one index name
 * in a directory (x.pdf and x.PDF: the first in name order gets it), or on Windows an older index
 * that another program holds open. The older index file, if any, is left as it was; only when
 * the very last step fails (flushing the folder to disk after the new index took its place) is
 * the new one in place already. */
#define QUORVIX_E_WRITE 9010
/* The directory holds no PDF file. */
#define QUORVIX_E_NO_PDF 9011
/* The index would hold 9000 pages or more, or the directory holds 9000 PDF files or more: the
 * result could not be told from an error code. */
#define QUORVIX_E_TOO_MANY 9012
/* The file exceeds the library's limits and nothing can be written: a page tree deeper than 4096
 * levels, a page tree inside an object stream that decodes to more than 32 MB, memory. (Content
 * of more than 32 MB in one stream is no failure: the page keeps all its resources.) */
#define QUORVIX_E_LIMITS 9013
/* An unexpected failure; on Linux also an encrypted or damaged file when the library's qpdf part
 * is missing. */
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
 * without its last extension ("report.pdf" gives "report-idx.pdf"); it holds the pages up to the
 * big file's last page, and the result is their number. The link text is drawn in Helvetica
 * (converted to WinAnsi, '?' for a character it lacks) with a link that opens the big file at
 * the page after the run; an empty or null LinkText draws nothing. Links, bookmarks, form fields
 * and page labels of the copied pages keep working; links and bookmarks to other pages of the big
 * file lead into it (a remote go-to by relative file name), and those that lead nowhere are left
 * out. The index file of an encrypted big file keeps its encryption, passwords and permissions.
 *
 * When FileName names a directory, every regular file directly in it whose name ends in ".pdf"
 * but not in "-idx.pdf" gets its index file, in the order of the names' bytes, and the result is
 * the number of index files written; the first failure ends the run with its code, and the index
 * files written before it stay. Names are compared with ASCII case folding ("REPORT.PDF" is a big
 * file, "REPORT-IDX.PDF" an index file), whatever the locale.
 *
 * FileName and LinkText are NUL-terminated 8-bit texts owned by the caller, or null when empty;
 * they are read during the call only: UTF-8 on Linux, in the system's ANSI code page on Windows
 * (code page 1252 in Western Europe, whose characters are WinAnsi's). A symbolic link as FileName
 * is followed. Returns the result value, or one of the error codes above.
 *
 * The files:
 * - The big file is only read. It is opened without waiting for anything and checked on the
 *   opened file to be a regular file, so a name that has become a FIFO or a device gives 9003
 *   instead of a call that hangs.
 * - The index file appears only when it is complete, flushed to disk and read back; until then
 *   it is an unnamed file (Linux) or a temporary file that the system deletes (Windows), so a
 *   process killed meanwhile leaves the older index as it was and nothing else behind. It then
 *   takes the index file's name at once, replacing an older index file. A symbolic link at that
 *   name is replaced by the index file itself; what the link pointed to is not touched. A
 *   directory at that name gives 9010 and stays as it was.
 * - On Linux the index file takes the big file's permission bits, less the umask, and the big
 *   file's group where the caller may give it that group; otherwise it has no group permissions.
 *   On Windows it gets the access rights its folder gives new files.
 *
 * Calls and threads: the library keeps no state between calls, and calls may run at once from
 * several threads on different files. Two calls at once that write one index file (on the same
 * big file, or on two names of it) both succeed (on Windows one of them may give 9010 instead,
 * when it finds the other replacing the file), and the index file is then the whole work of one
 * of them. A call on a run of 32 pages or more may use worker threads of its own (one fewer
 * than the processors the process may run on, at most 7; none on one processor): they compress
 * and scan while the calling thread reads and writes, and they are joined before the call
 * returns, also when it fails. The index file is the same bytes whatever the number of threads.
 * A shorter run starts no thread. It installs no signal handlers and changes no signal's
 * disposition; a system call interrupted by a signal (EINTR) is made again, so a signal ends a
 * call only by ending the process. It reads no locale, environment variable or setting: texts are
 * converted, names compared and numbers written the same under every locale. It writes nothing to
 * stdout or stderr. The call blocks the calling thread until the work is done; it takes as long as
 * reading the pages' objects and writing the index file takes. */
QUORVIX_API int32_t QUORVIX_CALL Quorvix(const char* FileName, int32_t SeparateAtPage,
                                         int32_t PageCount, const char* LinkText, int32_t Position,
                                         int32_t TextColour);

/* Returns the version of the library that is loaded, as "MAJOR.MINOR.PATCH" (for instance
 * "0.1.0"). The text is static: never free or change it. */
QUORVIX_API const char* QUORVIX_CALL QuorvixVersion(void);

/* Returns the English text of the result `Result` of Quorvix, for a message: for an error code
 * its short text (9002: "no such file or directory"), for another code in the error band
 * "unknown error", and for a result value "no error". Never null; the text is static: never free
 * or change it. */
QUORVIX_API const char* QUORVIX_CALL QuorvixResultText(int32_t Result);

#ifdef __cplusplus
}
#endif

#endif /* QUORVIX_H */
