/* An audit module for the dynamic loader (LD_AUDIT, rtld-audit(7)) that hides every libQuorvix
 * the loader would find through its cache, its default folders or LD_LIBRARY_PATH, so that a
 * program finds the library only through its own run path, as on a machine where none is
 * installed. */
#define _GNU_SOURCE
#include <link.h>
#include <stddef.h>
#include <string.h>

unsigned int la_version(unsigned int version);
char* la_objsearch(const char* name, uintptr_t* cookie, unsigned int flag);

unsigned int la_version(unsigned int version) {
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

char* la_objsearch(const char* name, uintptr_t* cookie, unsigned int flag) {
    (void)cookie;
    const char* slash = strrchr(name, '/');
    const char* file = slash == NULL ? name : slash + 1;
    int system = flag == LA_SER_CONFIG || flag == LA_SER_DEFAULT || flag == LA_SER_LIBPATH;
    if (system && strncmp(file, "libQuorvix", strlen("libQuorvix")) == 0) {
        return NULL;
    }
    return (char*)name;
}
