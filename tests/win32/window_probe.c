/* window_probe: prints the texts of another program's windows, for the end-to-end test.
 *
 *   window_probe form CLASS    one line per control of the top-level window of class CLASS:
 *                              its identifier, a tab, its text
 *   window_probe box CAPTION   the texts of the visible dialog box captioned CAPTION (a message
 *                              box), one line each
 * Texts are printed as they are, in the ANSI code page. Exits with 1 when there is no such
 * window. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const char* Caption;
static HWND Found;

static BOOL CALLBACK FindBox(HWND window, LPARAM unused) {
    char name[16], text[256];
    (void)unused;
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, text, sizeof text);
    if (strcmp(name, "#32770") == 0 && strcmp(text, Caption) == 0 && IsWindowVisible(window)) {
        Found = window;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK PrintChild(HWND child, LPARAM box) {
    char text[4096];
    char name[32];
    GetClassNameA(child, name, sizeof name);
    if (box && strcmp(name, "Static") != 0) {
        return TRUE;
    }
    /* WM_GETTEXT reaches into the other process, GetWindowText would not. */
    text[0] = '\0';
    SendMessageTimeoutA(child, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_ABORTIFHUNG, 2000, NULL);
    if (box) {
        if (text[0] != '\0') {
            printf("%s\n", text);
        }
    } else if (GetParent(child) == Found) {
        printf("%d\t%s\n", GetDlgCtrlID(child), text);
    }
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: window_probe form CLASS | box CAPTION\n");
        return 2;
    }
    if (strcmp(argv[1], "form") == 0) {
        Found = FindWindowA(argv[2], NULL);
    } else {
        Caption = argv[2];
        EnumWindows(FindBox, 0);
    }
    if (Found == NULL) {
        return 1;
    }
    EnumChildWindows(Found, PrintChild, strcmp(argv[1], "box") == 0);
    return 0;
}
