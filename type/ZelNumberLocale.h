#pragma once
// The "C" numeric locale, for numbers read from and written into texts whatever locale the
// calling thread has switched to.
#include <locale.h>

locale_t ZelNumber_cLocale(void);
