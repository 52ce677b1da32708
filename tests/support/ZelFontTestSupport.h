#pragma once
// Pins the fonts that text tests and benchmarks see: a fontconfig file of their own listing only
// the DejaVu faces (fonts-dejavu-core), with "sans-serif" meaning DejaVu Sans. Call it before
// anything lays out a text: fontconfig reads its file once per process.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

inline void ZelTest_pinFonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // One folder per user, shared by every test process; the file is replaced atomically.
        std::string folder = "/tmp/zel-test-fonts-" + std::to_string(getuid());
        mkdir(folder.c_str(), 0700);
        std::string file = folder + "/fonts.conf";
        std::string partial = file + "." + std::to_string(getpid());
        FILE *f = fopen(partial.c_str(), "w");
        if (!f)
            return;
        fprintf(f,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n"
                "  <cachedir>%s/cache</cachedir>\n"
                "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
                "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n"
                "</fontconfig>\n",
                folder.c_str());
        fclose(f);
        rename(partial.c_str(), file.c_str());
        setenv("FONTCONFIG_FILE", file.c_str(), 1);
    });
}
