// Build-time generator of the display vendor table: reads the PNP ID registry as hwdata ships
// it (one "CODE<TAB>Company name" line per vendor) and writes the C++ rows of
// library/ZelPnpId.cpp, sorted by code, one row per code (the first line of a code wins).
// Codes are taken in capitals, as EDID can only hold capitals: the registry's one code in
// lower case names a vendor whose displays report it in capitals.
//   generate-pnp-id-table pnp.ids ZelPnpIdTable.inc
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string cString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20 || c >= 0x7f)
        {
            // Octal escapes, so bytes of UTF-8 names stay byte for byte whatever the
            // compiler's source character set.
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\%03o", c);
            out += escaped;
        }
        else
            out += char(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: " << argv[0] << " pnp.ids output.inc\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::cerr << argv[0] << ": can't read " << argv[1] << "\n";
        return 1;
    }
    std::map<std::string, std::string> rows;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line))
    {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t tab = line.find('\t');
        if (tab != 3 || line.size() == 4)
        {
            std::cerr << argv[1] << ":" << lineNumber << ": not a vendor line\n";
            return 1;
        }
        std::string code = line.substr(0, 3);
        for (char &c : code)
            c = char(toupper(static_cast<unsigned char>(c)));
        if (code.find_first_not_of("@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_") != std::string::npos)
        {
            std::cerr << argv[1] << ":" << lineNumber << ": code " << code << " can't come from EDID\n";
            return 1;
        }
        rows.emplace(code, line.substr(4));
    }
    if (rows.empty())
    {
        std::cerr << argv[1] << ": no vendors\n";
        return 1;
    }

    std::ostringstream out;
    out << "// Generated at build time from " << argv[1] << ": " << rows.size() << " vendors. Do not edit.\n";
    for (const auto &[code, name] : rows)
        out << "{" << cString(code) << ", " << cString(name) << "},\n";
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out.str();
    return file.good() ? 0 : 1;
}
