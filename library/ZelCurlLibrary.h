#pragma once
// libcurl's functions as the URL fetch calls them, loaded at the first remote fetch rather than
// with the program: loading libcurl and the TLS, SSH, LDAP and Kerberos libraries it links would
// be paid by every start of the application, whose files are local.

// The calls go through pointers, which curl's type-checking macros would not take.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/files/ZelSharedLibraries.h"

#define ZEL_CURL_FUNCTIONS(F)                                                                                    \
    F(curl_global_init)                                                                                          \
    F(curl_easy_init)                                                                                            \
    F(curl_easy_cleanup)                                                                                         \
    F(curl_easy_setopt)                                                                                          \
    F(curl_easy_perform)                                                                                         \
    F(curl_easy_strerror)                                                                                        \
    F(curl_easy_getinfo)

struct ZelCurlLibrary
{
    ZEL_CURL_FUNCTIONS(ZEL_SHARED_LIBRARY_POINTER)
};

/// The functions, loaded and libcurl's global state set up at the first call, and kept; NULL
/// when the library or a function cannot be found, and then every call logs that remote files
/// can't be fetched, and why.
const ZelCurlLibrary *ZelCurlLibrary_get(void);
