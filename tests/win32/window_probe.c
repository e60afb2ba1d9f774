/* window_probe: prints the texts of another program's windows, for the end-to-end test.
 *
 *   window_probe form CLASS    one line per control of the top-level window of class CLASS:
 *                              its identifier, a tab, its text
 *   window_probe box CAPTION   the texts of the visible dialog box captioned CAPTION (a message
 *                              box), one line each
 *   window_probe windows CLASS the top-level windows of the process that has a window of class
 *                              CLASS, one line each: class, a tab, its states (visible or hidden,
 *                              iconic or normal, enabled or disabled, separated by blanks), a
 *                              tab, its caption; then a line "active", a tab and the class of
 *                              the process's active window, and a line "focus" the same
 *   window_probe syscommand CLASS minimize|restore|close
 *                              posts WM_SYSCOMMAND with SC_MINIMIZE, SC_RESTORE or SC_CLOSE to
 *                              the window of class CLASS, as the task bar's menu does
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

static DWORD Process;

static BOOL CALLBACK PrintTopLevel(HWND window, LPARAM unused) {
    char name[64], text[256];
    DWORD process = 0;
    (void)unused;
    GetWindowThreadProcessId(window, &process);
    if (process != Process) {
        return TRUE;
    }
    GetClassNameA(window, name, sizeof name);
    GetWindowTextA(window, text, sizeof text);
    printf("%s\t%s %s %s\t%s\n", name, IsWindowVisible(window) ? "visible" : "hidden",
           IsIconic(window) ? "iconic" : "normal", IsWindowEnabled(window) ? "enabled" : "disabled",
           text);
    return TRUE;
}

static int SysCommand(const char* windowClass, const char* command) {
    HWND window = FindWindowA(windowClass, NULL);
    WPARAM code;
    if (strcmp(command, "minimize") == 0) {
        code = SC_MINIMIZE;
    } else if (strcmp(command, "restore") == 0) {
        code = SC_RESTORE;
    } else if (strcmp(command, "close") == 0) {
        code = SC_CLOSE;
    } else {
        fprintf(stderr, "window_probe: no such command %s\n", command);
        return 2;
    }
    if (window == NULL || !PostMessageA(window, WM_SYSCOMMAND, code, 0)) {
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "syscommand") == 0) {
        return SysCommand(argv[2], argv[3]);
    }
    if (argc != 3) {
        fprintf(stderr, "usage: window_probe form CLASS | box CAPTION | windows CLASS | "
                        "syscommand CLASS minimize|restore|close\n");
        return 2;
    }
    if (strcmp(argv[1], "windows") == 0) {
        HWND window = FindWindowA(argv[2], NULL);
        if (window == NULL) {
            return 1;
        }
        GUITHREADINFO thread;
        char name[64];
        DWORD threadId = GetWindowThreadProcessId(window, &Process);
        EnumWindows(PrintTopLevel, 0);
        memset(&thread, 0, sizeof thread);
        thread.cbSize = sizeof thread;
        GetGUIThreadInfo(threadId, &thread);
        name[0] = '\0';
        if (thread.hwndActive != NULL) {
            GetClassNameA(thread.hwndActive, name, sizeof name);
        }
        printf("active\t%s\n", name);
        name[0] = '\0';
        if (thread.hwndFocus != NULL) {
            GetClassNameA(thread.hwndFocus, name, sizeof name);
        }
        printf("focus\t%s\n", name);
        return fflush(stdout) == 0 ? 0 : 1;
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
