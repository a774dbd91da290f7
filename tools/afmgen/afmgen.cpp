// Writes a font-metric (.afm) file for the PDF writer from a metrics file of
// an equivalent font: the font is renamed and its characters are re-coded to
// the WinAnsi (Windows-1252) code page by glyph name, so the writer can read
// the width of each single-byte character by its code.
//
//   afmgen <source.afm> <target.afm> <FontName> [--builtin]
//
// --builtin keeps the source's own codes (symbol fonts have no WinAnsi form).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Glyph names of the WinAnsi code page, codes 32 to 255 (empty: no glyph).
const char* const kWinAnsi[224] = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", "",
    "Euro", "", "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", "", "Zcaron", "",
    "", "quoteleft", "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash",
    "tilde", "trademark", "scaron", "guilsinglright", "oe", "", "zcaron", "Ydieresis",
    "space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown",
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};

// One parsed metrics line; code stays -1 when the line has no C field, and width, name and box are
// kept as raw text so they are written out exactly as read.
struct Glyph {
    int code = -1;
    std::string width, name, box;
};

// Strips spaces, tabs and carriage returns from both ends; a string made only of these becomes
// empty.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

// Reads the source header and per-glyph metrics, picks the glyphs to write (by WinAnsi name, or by
// source code with --builtin), then writes the new file through a temporary. Returns 2 on bad
// usage, 1 on any read, empty-result or write failure, and 0 on success.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: afmgen <source.afm> <target.afm> <FontName> [--builtin]\n";
        return 2;
    }
    const std::string fontName = argv[3];
    // Only an exact "--builtin" as the fourth argument turns the mode on; any later arguments are
    // ignored.
    const bool builtin = argc > 4 && std::string(argv[4]) == "--builtin";
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "afmgen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<std::string> header;
    std::map<std::string, Glyph> byName;
    std::vector<Glyph> builtinGlyphs;
    bool inMetrics = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        // rfind with position 0 is a prefix test, so "StartCharMetrics 315" also matches.
        if (line.rfind("StartCharMetrics", 0) == 0) { inMetrics = true; continue; }
        // Reading ends here, so nothing after the glyph metrics is carried over.
        if (line.rfind("EndCharMetrics", 0) == 0) break;
        if (!inMetrics) {
            // The key is the text before the first space, or the whole line if it has none.
            const std::string key = line.substr(0, line.find(' '));
            // These lines are dropped because the output writes its own name, encoding and version
            // lines in their place.
            if (key == "FontName" || key == "FullName" || key == "FamilyName" || key == "EncodingScheme" ||
                key == "StartFontMetrics" || key == "Comment" || key == "Notice")
                continue;
            header.push_back(line);
            continue;
        }
        Glyph g;
        std::stringstream fields(line);
        std::string field;
        // Each field looks like "KEY value", separated by ';'; for example "C 65 ; WX 722 ; N A ;
        // B 15 0 706 674" gives code 65, width 722, name A and the box text.
        while (std::getline(fields, field, ';')) {
            field = trim(field);
            const auto sp = field.find(' ');
            // A field with no space (a bare key or an empty piece after the final ';') carries no
            // value and is skipped.
            if (sp == std::string::npos) continue;
            const std::string key = field.substr(0, sp), value = trim(field.substr(sp + 1));
            if (key == "C") g.code = std::atoi(value.c_str());
            else if (key == "WX") g.width = value;
            else if (key == "N") g.name = value;
            else if (key == "B") g.box = value;
        }
        // Glyphs without a name or width cannot be matched or measured, so they are left out.
        if (g.name.empty() || g.width.empty()) continue;
        // emplace keeps the first glyph seen when a name repeats.
        byName.emplace(g.name, g);
        if (builtin && g.code > 0 && g.code < 256) builtinGlyphs.push_back(g);
    }

    std::vector<Glyph> out;
    if (builtin) {
        out = builtinGlyphs;
    } else {
        // Index c - 32 maps code 32 to kWinAnsi[0]; codes with an empty name get no entry in the
        // output.
        for (int c = 32; c < 256; ++c) {
            std::string name = kWinAnsi[c - 32];
            if (name.empty()) continue;
            auto it = byName.find(name);
            if (it == byName.end() && c == 160) it = byName.find("space");
            // A missing glyph only produces a warning; the file is still written with that code
            // absent.
            if (it == byName.end()) {
                std::cerr << "afmgen: " << argv[1] << " has no glyph " << name << " (code " << c << ")\n";
                continue;
            }
            // A copy is taken so one source glyph can serve several codes, e.g. "hyphen" at 45 and
            // 173 or "space" at 32 and 160.
            Glyph g = it->second;
            g.code = c;
            out.push_back(g);
        }
    }
    // Orders the lines by code; in WinAnsi mode they are already ascending, in builtin mode they
    // follow source order until sorted here.
    std::sort(out.begin(), out.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
    if (out.empty()) {
        std::cerr << "afmgen: no metrics in " << argv[1] << "\n";
        return 1;
    }

    std::ostringstream o;
    o << "StartFontMetrics 2.0\n";
    o << "Comment Generated by afmgen from " << argv[1] << "\n";
    o << "FontName " << fontName << "\n";
    o << "FullName " << fontName << "\n";
    // The family is the font name up to its first '-'; "Arial-Bold" gives "Arial", and a name with
    // no '-' is used whole.
    o << "FamilyName " << fontName.substr(0, fontName.find('-')) << "\n";
    o << "EncodingScheme " << (builtin ? "FontSpecific" : "WinAnsiEncoding") << "\n";
    for (const auto& h : header) o << h << "\n";
    // The count written is the number of glyph lines that follow.
    o << "StartCharMetrics " << out.size() << "\n";
    for (const Glyph& g : out) {
        // The box is appended only when it does not end in -1: "0 0 500 700" becomes " 0 0 500 700
        // ;" and is kept, while "0 0 500 -1" yields "... -1 ;" and is dropped.
        std::string m = "C " + std::to_string(g.code) + " ; WX " + g.width + " ; N " + g.name + " ;";
        // The writer stops reading at the first "-1 ;": keep such boxes out.
        if (!g.box.empty() && (" " + g.box + " ;").find("-1 ;") == std::string::npos) m += " B " + g.box + " ;";
        o << m << "\n";
    }
    o << "EndCharMetrics\n";
    o << "EndFontMetrics\n";

    // Writing to "<target>.tmp" first and renaming afterwards means a failed write never replaces
    // an existing target with partial content.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << o.str();
        // flush reports whether the buffered text reached the file, which catches a stream that
        // failed to open as well as a failed write.
        if (!f.flush()) {
            std::cerr << "afmgen: cannot write " << tmp << "\n";
            return 1;
        }
    }
    // If the rename fails, the .tmp file is left in place.
    if (std::rename(tmp.c_str(), argv[2]) != 0) {
        std::cerr << "afmgen: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
