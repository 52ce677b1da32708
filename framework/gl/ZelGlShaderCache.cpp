/*
 * Turns GLSL text into compiled shader and linked program names, caching both so that equal
 * requests share one GL object. ZelGlShader_use pastes in quoted include files and keys the shader
 * by its type and the expanded text. For geometry text older than GLSL 1.50 it keeps the expanded
 * text, so ZelGlProgram_use can compile a rewritten variant for the primitive layout it links
 * with. Compiler logs are mapped back, through a per-line origin list, to lines of the source as
 * written or of an include file. Shaders and programs are reference counted, and unreferenced ones
 * wait in least-recently-used lists. Entries pushed out of those lists are queued and then deleted
 * on a context by deleteEvicted, after the cache lock is let go.
 */
#include "framework/gl/ZelGlShaderCache.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>

#include "floor/ZelModule.h"
#include "platform/files/ZelLocalFile.h"

ZEL_MODULE(ZelGlShaderCache,
           "{\"title\":\"ZelGlShaderCache\",\"description\":\"Compiled GLSL shaders and linked programs, keyed by "
           "source.\",\"version\":\"1.0.0\"}")

namespace {

/// Where a line of an expanded text came from: the source as written (empty file name) or an
/// include file; line 0 marks a line that the rewriting added.
struct Origin
{
    std::string file;
    // Line number within that file, counting from 1.
    int line;
};

// The expanded text together with the origin of each of its lines. appendLine keeps both in step,
// so index i of `lines` describes line i (from 0) of `text`.
struct Expanded
{
    std::string text;
    std::vector<Origin> lines;  // one per line of `text`
};

// Any stage besides vertex and geometry is named "fragment".
const char *stageName(ZelShaderFile::Stage stage)
{
    switch (stage)
    {
    case ZelShaderFile::Vertex:
        return "vertex";
    case ZelShaderFile::Geometry:
        return "geometry";
    default:
        return "fragment";
    }
}

// Any type besides the vertex and geometry shader types counts as the fragment stage in reports.
ZelShaderFile::Stage stageForType(GLenum type)
{
    switch (type)
    {
    case GL_VERTEX_SHADER:
        return ZelShaderFile::Vertex;
    case GL_GEOMETRY_SHADER:
        return ZelShaderFile::Geometry;
    default:
        return ZelShaderFile::Fragment;
    }
}

/// Reports to the collector, or to the log when there is none.
void report(ZelShaderIssues *issues, ZelShaderFile::Stage stage, int line, const std::string &message)
{
    // With a collector, the line goes in as given, NoLine included; the log text leaves out the
    // line part for NoLine.
    if (issues)
        issues->addIssue(stage, line, message);
    else if (line == ZelShaderIssues::NoLine)
        ZelLogHere("Error: %s shader: %s", stageName(stage), message.c_str());
    else
        ZelLogHere("Error: %s shader, line %d: %s", stageName(stage), line, message.c_str());
}

// Include files.

/// The most an include file may hold (1 MiB); the shipped ones hold a few kilobytes.
constexpr uint64_t maximumIncludeBytes = uint64_t(1) << 20;

// Folders are searched in this order: Resources/glsl in the parent of the executable's folder,
// found through /proc/self/exe (for an executable at A/bin/x this is A/bin/../Resources/glsl/),
// then the source resources when ZEL_SOURCE_RESOURCES_DIR is defined. The list is worked out again
// at each call.
std::vector<std::string> includeFolders()
{
    std::vector<std::string> folders;
    char path[PATH_MAX];
    // readlink does not end the path with a NUL, so one byte is kept free for the NUL written
    // below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0)
    {
        path[n] = '\0';
        std::string exe(path);
        size_t slash = exe.rfind('/');
        if (slash != std::string::npos)
            folders.push_back(exe.substr(0, slash) + "/../Resources/glsl/");
    }
#ifdef ZEL_SOURCE_RESOURCES_DIR
    folders.push_back(std::string(ZEL_SOURCE_RESOURCES_DIR) + "/glsl/");
#endif
    return folders;
}

/// Include names are plain file names: no folders, nothing hidden.
bool isPlainFileName(const std::string &name)
{
    // A leading dot rules out ".", ".." and hidden files, and '/' is not an allowed character, so
    // a name cannot reach outside the include folders: "../a.glsl" and "sub/a.glsl" both fail.
    if (name.empty() || name[0] == '.')
        return false;
    for (char c : name)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// Include texts are read once and kept for the life of the process. Entries are never erased and
// map nodes do not move, so the C string pointers handed out stay valid.
struct IncludeCache
{
    std::mutex mutex;
    std::map<std::string, std::string> texts;
};

IncludeCache &includeCache()
{
    // Allocated and never deleted, so the cache is still there for callers during static
    // destruction.
    static IncludeCache *c = new IncludeCache;
    return *c;
}

bool isBlank(char c)
{
    // There is no '\n' here because texts are split into lines first; '\r' counts as blank so that
    // CRLF texts parse.
    return c == ' ' || c == '\t' || c == '\r';
}

/// When the line is an include directive, its file name and what follows the quoted name.
bool parseInclude(const std::string &line, std::string &name, std::string &rest)
{
    // Blanks are allowed before and after '#' and before the opening quote: `  # include
    // "noise.glsl" // x` gives the name "noise.glsl" and the rest " // x".
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '#')
        return false;
    ++i;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    // i is at most the size here, so compare is well defined. "#includes" and "#include <a>" fail
    // at the quote check below.
    if (line.compare(i, 7, "include") != 0)
        return false;
    i += 7;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '"')
        return false;
    // A line without a closing quote is not taken as an include and is kept as written.
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos)
        return false;
    name = line.substr(i + 1, close - i - 1);
    rest = line.substr(close + 1);
    return true;
}

// A trailing '\n' adds no empty last line: "a\n\nb" gives "a", "", "b"; "a\n" gives "a"; "" gives
// nothing.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void appendLine(Expanded &out, const std::string &line, const Origin &origin)
{
    out.text += line;
    out.text += '\n';
    out.lines.push_back(origin);
}

// Copies the lines of `text` into `out`, each tagged with `file` (empty for the source as written)
// and its line number. An include directive is replaced, recursively, by the include file's own
// lines. The directive line itself is dropped, so line numbers of `out` stop matching the source;
// that is why every line keeps its origin.
void expandInto(const std::string &text, const std::string &file, Expanded &out, std::set<std::string> &included,
                int depth, ZelShaderFile::Stage stage, ZelShaderIssues *issues)
{
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int lineNumber = int(i) + 1;
        std::string name, rest;
        if (!parseInclude(lines[i], name, rest))
        {
            appendLine(out, lines[i], Origin{file, lineNumber});
            continue;
        }
        // Issues inside include files carry no line, since their numbers would count in another
        // file. An unknown include is reported and dropped, and expansion goes on. Nesting 16 deep
        // is reported. Each include file is pasted at most once per expansion and a repeat is
        // dropped silently, so two files that include each other cannot loop.
        int reportLine = file.empty() ? lineNumber : ZelShaderIssues::NoLine;
        const char *includeText = isPlainFileName(name) ? ZelGlShader_getIncludeText(name.c_str()) : nullptr;
        if (!includeText)
            report(issues, stage, reportLine, "Unknown include file \"" + name + "\".");
        else if (depth >= 16)
            report(issues, stage, reportLine, "Include files nested too deeply at \"" + name + "\".");
        else if (included.insert(name).second)
            expandInto(includeText, name, out, included, depth + 1, stage, issues);
        // Text after the closing quote is kept as its own line with the directive's origin; a
        // blank rest adds nothing.
        bool restIsBlank = true;
        for (char c : rest)
            if (!isBlank(c))
                restIsBlank = false;
        if (!restIsBlank)
            appendLine(out, rest, Origin{file, lineNumber});
    }
}

Expanded expand(const char *source, ZelShaderFile::Stage stage, ZelShaderIssues *issues)
{
    Expanded out;
    std::set<std::string> included;
    // A null source expands like an empty one: no lines and no issues.
    expandInto(source ? source : "", "", out, included, 0, stage, issues);
    return out;
}

// Geometry stages written for GL_EXT_geometry_shader4.

/// The number after "#version", or 0 when there is no version line.
int versionOf(const std::string &text)
{
    // The first version line wins. atoi reads the leading number, so "#version 150 compatibility"
    // gives 150 and a bare "#version" gives 0.
    for (const std::string &line : splitLines(text))
    {
        size_t i = 0;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (line.compare(i, 1, "#") != 0)
            continue;
        ++i;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (line.compare(i, 7, "version") == 0)
            return atoi(line.c_str() + i + 7);
    }
    return 0;
}

bool isDirective(const std::string &line, const char *directive)
{
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '#')
        return false;
    ++i;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return line.compare(i, strlen(directive), directive) == 0;
}

bool isIdentifierStart(char c)
{
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool isIdentifierPart(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

/// Per-vertex inputs of the extension that became members of gl_in[].
bool isPerVertexInput(const std::string &word, std::string &member)
{
    // Each name X stands for the input gl_XIn, which is rewritten to the member gl_X.
    static const char *const names[] = {"Position",  "PointSize",           "ClipVertex",
                                        "FrontColor", "BackColor",           "FrontSecondaryColor",
                                        "TexCoord",  "BackSecondaryColor", "FogFragCoord"};
    for (const char *n : names)
        if (word == std::string("gl_") + n + "In")
        {
            member = std::string("gl_") + n;
            return true;
        }
    return false;
}

// Rewrites, word by word, the GL_EXT_geometry_shader4 spellings into GLSL 1.50 ones. "varying in"
// and "varying out" become "in" and "out", and a lone "varying" becomes "out". gl_VerticesIn
// becomes gl_in.length(), and gl_PositionIn[i] becomes gl_in[i].gl_Position, with the index itself
// rewritten too. Everything else is copied unchanged.
std::string rewriteTokens(const std::string &text)
{
    std::string out;
    size_t i = 0, n = text.size();
    while (i < n)
    {
        // A letter right after an identifier character belongs to a number such as 1e5, so it is
        // copied as is.
        if (!isIdentifierStart(text[i]) || (i > 0 && isIdentifierPart(text[i - 1])))
        {
            out += text[i++];
            continue;
        }
        size_t start = i;
        while (i < n && isIdentifierPart(text[i]))
            ++i;
        std::string word = text.substr(start, i - start);
        std::string member;
        if (word == "varying")
        {
            // Blanks between the two words are dropped: "varying in vec4 c[];" gives "in vec4
            // c[];", and "varying vec4 c;" gives "out vec4 c;".
            size_t j = i;
            while (j < n && isspace(static_cast<unsigned char>(text[j])))
                ++j;
            size_t k = j;
            while (k < n && isIdentifierPart(text[k]))
                ++k;
            std::string next = text.substr(j, k - j);
            if (next == "in" || next == "out")
            {
                out += next;
                i = k;
            }
            else
                out += "out";
        }
        else if (word == "gl_VerticesIn")
            out += "gl_in.length()";
        else if (isPerVertexInput(word, member))
        {
            size_t j = i;
            while (j < n && isBlank(text[j]))
                ++j;
            if (j < n && text[j] == '[')
            {
                // Finds the matching ']' so that nested indexes stay whole: gl_TexCoordIn[i][0]
                // gives gl_in[i].gl_TexCoord[0], and gl_PositionIn[idx[1]] gives
                // gl_in[idx[1]].gl_Position. Without a '[' or a matching ']', the name is copied
                // unchanged.
                int nesting = 0;
                size_t k = j;
                for (; k < n; ++k)
                {
                    if (text[k] == '[')
                        ++nesting;
                    else if (text[k] == ']' && --nesting == 0)
                        break;
                }
                if (k < n)
                {
                    out += "gl_in[" + rewriteTokens(text.substr(j + 1, k - j - 1)) + "]." + member;
                    i = k + 1;
                    continue;
                }
            }
            out += word;
        }
        else
            out += word;
    }
    return out;
}

// Element assembly methods 0 to 2 read as triangles and 3 and 4 as lines; any other value,
// negative ones included, reads as points.
const char *inputPrimitive(int elementAssemblyMethod)
{
    if (elementAssemblyMethod >= 0 && elementAssemblyMethod <= 2)
        return "triangles";
    if (elementAssemblyMethod == 3 || elementAssemblyMethod == 4)
        return "lines";
    return "points";
}

/// The "#version 150 compatibility" form of a geometry text, with its primitive layouts.
Expanded rewriteGeometry(const Expanded &source, const char *input, unsigned maxVertices)
{
    // Gives the text as "#version 150 compatibility", with the input layout and a triangle_strip
    // output layout placed after the version line and after any extension or blank lines directly
    // below it.
    std::vector<std::string> lines = splitLines(source.text);
    Expanded out;
    // For "lines" and 6 this is "layout(lines) in; layout(triangle_strip, max_vertices = 6) out;".
    std::string layout = std::string("layout(") + input + ") in; layout(triangle_strip, max_vertices = " +
                         std::to_string(maxVertices) + ") out;";
    // The layouts go after the version line and the extension lines that follow it.
    size_t insertAfter = SIZE_MAX;
    bool hasVersion = false;
    // insertAfter follows the last version line and then each extension or blank line directly
    // below it. For "#version 120", "#extension GL_EXT_geometry_shader4 : enable", "", "in …" it
    // ends at 2, so the layouts come after the blank line.
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (isDirective(lines[i], "version"))
        {
            hasVersion = true;
            insertAfter = i;
        }
        else if (hasVersion && insertAfter == i - 1 &&
                 (isDirective(lines[i], "extension") || lines[i].find_first_not_of(" \t\r") == std::string::npos))
            insertAfter = i;
    }
    if (!hasVersion)
    {
        appendLine(out, "#version 150 compatibility", Origin{"", 0});
        appendLine(out, layout, Origin{"", 0});
    }
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const Origin &origin = i < source.lines.size() ? source.lines[i] : Origin{"", 0};
        // Every version line becomes the 1.50 one. The geometry extension line is blanked because
        // GLSL 1.50 has geometry shaders built in; keeping an empty line keeps that origin entry.
        if (isDirective(lines[i], "version"))
            appendLine(out, "#version 150 compatibility", origin);
        else if (isDirective(lines[i], "extension") && lines[i].find("GL_EXT_geometry_shader4") != std::string::npos)
            appendLine(out, "", origin);
        else
            appendLine(out, rewriteTokens(lines[i]), origin);
        if (hasVersion && i == insertAfter)
            appendLine(out, layout, Origin{"", 0});
    }
    return out;
}

// Compiling.

/// The line of `compiled` that the compiler numbers `line`, or -1. "#line N" renumbers the lines
/// after it: from N for GLSL 3.30 and later, from N + 1 before (as the compiler counts). When
/// renumbering makes a number appear twice, the last line of that number is taken: a source
/// renumbers where its own text begins, after the include files before it.
long compiledLineIndex(const Expanded &compiled, int line)
{
    int offsetAfterDirective = versionOf(compiled.text) >= 330 ? 0 : 1;
    std::vector<std::string> lines = splitLines(compiled.text);
    long found = -1;
    long number = 1;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        // Checked before any renumbering, and later matches overwrite earlier ones.
        if (number == line)
            found = long(i);
        size_t at = lines[i].find_first_not_of(" \t");
        if (isDirective(lines[i], "line") && at != std::string::npos)
        {
            // Reads the number after the word "line"; a directive without digits counts as an
            // ordinary line.
            const char *p = lines[i].c_str() + lines[i].find("line", at) + 4;
            char *end = nullptr;
            long renumbered = strtol(p, &end, 10);
            if (end != p)
            {
                number = renumbered + offsetAfterDirective;
                continue;
            }
        }
        ++number;
    }
    return found;
}

/// Turns the compiler's log into issues with lines of the source as written.
void reportLog(const std::string &log, const Expanded &compiled, ZelShaderFile::Stage stage, ZelShaderIssues *issues)
{
    for (const std::string &raw : splitLines(log))
    {
        if (raw.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        // Mesa: "0:12(5): error: ..."
        int sourceString = 0, line = 0, column = 0, consumed = 0;
        // sscanf's result counts only the three numbers; consumed is set only when the ':' after
        // the column matched as well.
        if (sscanf(raw.c_str(), "%d:%d(%d): %n", &sourceString, &line, &column, &consumed) == 3 && consumed > 0)
        {
            std::string message = raw.substr(size_t(consumed));
            long index = compiledLineIndex(compiled, line);
            if (index >= 0 && size_t(index) < compiled.lines.size())
            {
                const Origin &origin = compiled.lines[size_t(index)];
                if (origin.line > 0 && origin.file.empty())
                {
                    report(issues, stage, origin.line, message);
                    continue;
                }
                if (origin.line > 0)
                {
                    report(issues, stage, ZelShaderIssues::NoLine,
                           origin.file + ", line " + std::to_string(origin.line) + ": " + message);
                    continue;
                }
            }
            report(issues, stage, ZelShaderIssues::NoLine, message);
            continue;
        }
        report(issues, stage, ZelShaderIssues::NoLine, raw);
    }
}

std::string infoLog(GLuint object, bool isProgram)
{
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The reported length includes the ending NUL, so 1 or less means an empty log.
    if (length <= 1)
        return "";
    std::string log(size_t(length), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    // Cuts the string at the first NUL, dropping the terminator the driver wrote.
    log.resize(strlen(log.c_str()));
    return log;
}

/// Compiles; 0 on failure, with the log reported when `issues` is not NULL (quiet otherwise, for
/// trial compiles, when `report` is false).
GLuint compile(GLenum type, const Expanded &text, ZelShaderIssues *issues, bool reportFailure)
{
    // A 0 from glCreateShader makes this return 0 at once, without a report.
    GLuint shader = glCreateShader(type);
    if (!shader)
        return 0;
    const char *source = text.text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    // Trial compiles (reportFailure false) are silent, so probing layouts in ZelGlShader_use adds
    // no issues. An empty log still yields one issue, "compilation failed".
    if (reportFailure)
    {
        std::string log = infoLog(shader, false);
        reportLog(log.empty() ? "compilation failed" : log, text, stageForType(type), issues);
    }
    glDeleteShader(shader);
    return 0;
}

// The expanded legacy geometry text and its compiled variants, keyed by input primitive and max
// vertices. The variant that first compiled in ZelGlShader_use is also the cached shader name
// itself.
struct GeometryText
{
    Expanded source;                                          // before the rewrite
    std::map<std::pair<std::string, unsigned>, GLuint> variants;  // (input primitive, max vertices) -> shader
};

// Per-program uniform locations behind their own mutex, so lookups do not take the cache lock.
struct UniformCache
{
    GLuint program = 0;
    std::mutex mutex;
    std::unordered_map<std::string, GLint> locations;
};

/// How many shaders and programs no longer referenced stay compiled, the most recent ones: a
/// value stepped back and forth draws again at once. Every parameter step compiles a new source,
/// and a program holds about 2 MB.
constexpr size_t idleShadersKept = 16;
// Past these counts, the least recently released entry is evicted: the 17th idle shader pushes out
// the oldest one.
constexpr size_t idleProgramsKept = 8;

using ShaderKey = std::pair<GLenum, std::string>;         // (type, expanded source)
using ProgramKey = std::tuple<ZelGlContext, GLuint, GLuint, GLuint>;  // (context, vertex, geometry as linked, fragment)

// `idle` holds a place in the list only while references is 0. referenceShader erases it at the
// 0-to-1 step, and releaseShader sets it at the 1-to-0 step.
struct ShaderRecord
{
    ShaderKey key;
    int references = 0;
    std::list<GLuint>::iterator idle;  // its place among the idle ones while unreferenced
};

// The key holds the geometry variant actually linked, while inputs[1] holds the name
// ZelGlShader_use returned, because that name is the one with a ShaderRecord.
struct ProgramRecord
{
    ProgramKey key;
    GLuint inputs[3] = {};  // the shaders it holds: vertex, geometry as given, fragment
    ZelGlProgram program{0, nullptr};
    int references = 0;
    std::list<GLuint>::iterator idle;
};

// All cache state, under one lock. shaders and shaderRecords are kept in step, as are programs and
// programRecords. A name is in an idle list exactly when its record has no references.
struct Caches
{
    std::recursive_mutex mutex;
    std::map<ShaderKey, GLuint> shaders;
    std::unordered_map<GLuint, ShaderRecord> shaderRecords;
    std::unordered_map<GLuint, std::shared_ptr<GeometryText>> geometry;  // shader -> its text, for rewritten ones
    std::map<ProgramKey, GLuint> programs;
    std::unordered_map<GLuint, ProgramRecord> programRecords;
    std::list<GLuint> idleShaders, idlePrograms;  // least recently used first

    // Names evicted under the lock, deleted on a context once it is let go.
    std::vector<GLuint> deadShaders;
    std::vector<std::pair<ZelGlContext, GLuint>> deadPrograms;  // deleted on their own context
};

Caches &caches()
{
    static Caches *c = new Caches;  // never destroyed
    return *c;
}

/// Deletes what was evicted, on a context of the group (now, or at the next perform). The cache
/// lock is not held: a name is reused by GL only once deleted, and no entry holds it any more.
void deleteEvicted()
{
    // Takes the queues under the lock and issues the deletions after the lock is let go.
    Caches &c = caches();
    std::vector<GLuint> shaders;
    std::vector<std::pair<ZelGlContext, GLuint>> programs;
    {
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        shaders.swap(c.deadShaders);
        programs.swap(c.deadPrograms);
    }
    if (shaders.empty() && programs.empty())
        return;
    // A program is used on the context it was linked for only, and the driver keeps per context
    // what it made of it: it goes on that context. Shaders serve every context.
    for (auto [context, program] : programs)
        ZelGlContext_performSoonOn(context, [program = program] { glDeleteProgram(program); });
    // Shaders go as one batch on any context of the group.
    if (!shaders.empty())
        ZelGlContext_performSoon([shaders = std::move(shaders)] {
            for (GLuint shader : shaders)
                glDeleteShader(shader);
        });
}

/// Takes a reference on a cached shader. The cache lock is held.
void referenceShader(Caches &c, GLuint shader)
{
    // Names without a record are ignored, such as geometry variants and shaders not made here.
    auto it = c.shaderRecords.find(shader);
    if (it == c.shaderRecords.end())
        return;
    if (it->second.references++ == 0)
        c.idleShaders.erase(it->second.idle);
}

/// Forgets the least recently used idle shader and queues its GL objects for deletion. The cache
/// lock is held.
void evictShader(Caches &c)
{
    // Callers call this only while the idle list is over its limit, so the list is not empty; the
    // front is the least recently released name.
    GLuint shader = c.idleShaders.front();
    c.idleShaders.pop_front();
    auto record = c.shaderRecords.find(shader);
    c.shaders.erase(record->second.key);
    c.shaderRecords.erase(record);
    auto geometry = c.geometry.find(shader);
    // The other variants of a legacy geometry shader go with it, and the one equal to `shader` is
    // queued once, below. No program entry uses a variant at that point, since each program entry
    // keeps a reference on the geometry shader it was given.
    if (geometry != c.geometry.end())
    {
        for (auto &[layout, variant] : geometry->second->variants)
            if (variant != shader)
                c.deadShaders.push_back(variant);
        c.geometry.erase(geometry);
    }
    c.deadShaders.push_back(shader);
}

void releaseShader(Caches &c, GLuint shader)
{
    // Unknown names and zero counts are ignored, so an extra release cannot drive a count negative
    // or list a name twice.
    auto it = c.shaderRecords.find(shader);
    if (it == c.shaderRecords.end() || it->second.references <= 0)
        return;
    if (--it->second.references > 0)
        return;
    // The newest idle name goes to the back, and the loop then evicts from the front until 16
    // remain.
    it->second.idle = c.idleShaders.insert(c.idleShaders.end(), shader);
    while (c.idleShaders.size() > idleShadersKept)
        evictShader(c);
}

void evictProgram(Caches &c)
{
    GLuint program = c.idlePrograms.front();
    c.idlePrograms.pop_front();
    auto record = c.programRecords.find(program);
    // Copied, because erasing the entry below destroys the record.
    ProgramRecord r = record->second;
    c.programs.erase(r.key);
    c.programRecords.erase(record);
    // The uniform cache goes with the entry. The GL program waits in deadPrograms for
    // deleteEvicted to delete it on its own context.
    delete static_cast<UniformCache *>(r.program.uniformLocations);
    c.deadPrograms.emplace_back(std::get<0>(r.key), program);
    // Dropping the program's shader references may make those shaders idle and evict older idle
    // shaders in turn, all under the same lock.
    for (GLuint shader : r.inputs)
        if (shader)
            releaseShader(c, shader);
}

void releaseProgram(Caches &c, GLuint program)
{
    auto it = c.programRecords.find(program);
    if (it == c.programRecords.end() || it->second.references <= 0)
        return;
    if (--it->second.references > 0)
        return;
    it->second.idle = c.idlePrograms.insert(c.idlePrograms.end(), program);
    while (c.idlePrograms.size() > idleProgramsKept)
        evictProgram(c);
}

/// The geometry shader for one primitive layout, compiled once. The cache lock is held.
GLuint geometryVariant(GeometryText &geometry, const char *input, unsigned maxVertices, ZelShaderIssues *issues,
                       bool reportFailure)
{
    // A failed compile is not stored, so the next request compiles and reports again.
    auto key = std::make_pair(std::string(input), maxVertices);
    auto it = geometry.variants.find(key);
    if (it != geometry.variants.end())
        return it->second;
    Expanded rewritten = rewriteGeometry(geometry.source, input, maxVertices);
    GLuint shader = compile(GL_GEOMETRY_SHADER, rewritten, issues, reportFailure);
    if (shader)
        geometry.variants[key] = shader;
    return shader;
}

}  // namespace

// Public functions.

std::string ZelGlShader_expandIncludes(const char *source, ZelShaderFile::Stage stage, ZelShaderIssues *issues)
{
    // Returns only the text; the line origins are dropped.
    return expand(source, stage, issues).text;
}

const char *ZelGlShader_getIncludeText(const char *fileName)
{
    // A text that is found is cached for good, and the pointer returned stays valid. A name found
    // in no folder is not cached, so each later call searches the disk again. Folders are tried in
    // order and the first readable file wins. A read failing for any reason other than a missing
    // file (errno ENOENT) is logged, and the next folder is tried. The lock is held across the
    // reads.
    if (!fileName || !isPlainFileName(fileName))
        return nullptr;
    IncludeCache &c = includeCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.texts.find(fileName);
    if (it != c.texts.end())
        return it->second.c_str();
    for (const std::string &folder : includeFolders())
    {
        std::string path = folder + fileName, text, reason;
        ZelLocalFileRead read = ZelLocalFile_readText(path.c_str(), maximumIncludeBytes, &text, &reason);
        if (read == ZelLocalFileRead::read)
            return c.texts.emplace(fileName, std::move(text)).first->second.c_str();
        if (errno != ENOENT)
            ZelLogHere("Error: Could not read file \"%s\": %s", path.c_str(), reason.c_str());
    }
    return nullptr;
}

GLuint ZelGlShader_use(ZelGlContext /*context*/, GLenum shaderType, const char *source, ZelShaderIssues *issues)
{
    // Includes are expanded before the lock is taken, and their issues are reported even when the
    // shader is then found in the cache. The key is the type plus the expanded text, so sources
    // spelled differently that expand alike share a name. The context is not used: one name serves
    // each context.
    ZelShaderFile::Stage stage = stageForType(shaderType);
    Expanded expanded = expand(source, stage, issues);
    Caches &c = caches();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    auto key = std::make_pair(shaderType, expanded.text);
    auto it = c.shaders.find(key);
    if (it != c.shaders.end())
    {
        referenceShader(c, it->second);
        return it->second;
    }

    GLuint shader = 0;
    // A geometry text with no version, or with one below 150, is taken as GL_EXT_geometry_shader4
    // code.
    if (shaderType == GL_GEOMETRY_SHADER && versionOf(expanded.text) < 150)
    {
        // The primitive layout is known only when the program is linked: check the text now with
        // the first layout it compiles with, and make the right one at link time.
        auto geometry = std::make_shared<GeometryText>();
        geometry->source = expanded;
        // Trial compiles use 3 max vertices and run quietly, trying triangles, then lines, then
        // points. The first one to compile becomes the cached name and stays stored as that
        // layout's variant. When none compiles, triangles is compiled once more with reporting, so
        // the caller gets the issues.
        for (const char *input : {"triangles", "lines", "points"})
            if ((shader = geometryVariant(*geometry, input, 3, issues, false)))
                break;
        if (!shader)
            geometryVariant(*geometry, "triangles", 3, issues, true);
        else
            c.geometry[shader] = geometry;
    }
    else
        shader = compile(shaderType, expanded, issues, true);
    // On failure nothing is cached, so the same source is compiled and reported again next time. A
    // new entry starts with one reference, which belongs to the caller.
    if (shader)
    {
        c.shaders[key] = shader;
        ShaderRecord &record = c.shaderRecords[shader];
        record.key = std::move(key);
        record.references = 1;
    }
    return shader;
}

void ZelGlShader_release(GLuint shader)
{
    // Name 0 is ignored. Anything the release evicts is deleted after the lock is let go.
    if (!shader)
        return;
    Caches &c = caches();
    {
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        releaseShader(c, shader);
    }
    deleteEvicted();
}

void ZelGlProgram_release(ZelGlProgram program)
{
    if (!program.programName)
        return;
    Caches &c = caches();
    {
        std::lock_guard<std::recursive_mutex> lock(c.mutex);
        releaseProgram(c, program.programName);
    }
    deleteEvicted();
}

size_t ZelGlShaderCache_getCount(void)
{
    Caches &c = caches();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    // Counts entries both in use and idle; geometry variants are not counted.
    return c.shaderRecords.size() + c.programRecords.size();
}

ZelGlProgram ZelGlProgram_use(ZelGlContext context, const char *description, GLuint vertexShader,
                              GLuint geometryShader, GLuint fragmentShader, int elementAssemblyMethod,
                              unsigned int expectedOutputPrimitiveCount, ZelShaderIssues *issues)
{
    ZelGlProgram failed{0, nullptr};
    // Fails only when all three names are 0; any other combination is linked.
    if (!vertexShader && !geometryShader && !fragmentShader)
        return failed;
    Caches &c = caches();
    std::lock_guard<std::recursive_mutex> lock(c.mutex);
    GLuint geometry = geometryShader;
    auto rewritten = c.geometry.find(geometryShader);
    // For a legacy geometry shader, the variant for this primitive layout is chosen. Max vertices
    // is three per expected primitive, with at least one primitive, capped at
    // GL_MAX_GEOMETRY_OUTPUT_VERTICES: 4 expected primitives give 12, 0 give 3, and 200 give 600,
    // which a limit of 256 cuts to 256.
    if (geometryShader && rewritten != c.geometry.end())
    {
        GLint limit = 256;
        glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES, &limit);
        unsigned maxVertices = (expectedOutputPrimitiveCount ? expectedOutputPrimitiveCount : 1) * 3;
        if (maxVertices > unsigned(limit))
            maxVertices = unsigned(limit);
        geometry = geometryVariant(*rewritten->second, inputPrimitive(elementAssemblyMethod), maxVertices, issues,
                                   true);
        if (!geometry)
            return failed;
    }
    // The context is part of the key, so the same shaders linked for two contexts make two
    // programs, each deleted on its own context.
    auto key = std::make_tuple(context, vertexShader, geometry, fragmentShader);
    auto it = c.programs.find(key);
    // A hit hands out the same ZelGlProgram, which shares its uniform cache.
    if (it != c.programs.end())
    {
        ProgramRecord &record = c.programRecords[it->second];
        if (record.references++ == 0)
            c.idlePrograms.erase(record.idle);
        return record.program;
    }

    GLuint program = glCreateProgram();
    for (GLuint shader : {vertexShader, geometry, fragmentShader})
        if (shader)
            glAttachShader(program, shader);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    // A failed link is reported as a vertex-stage issue without a line, and nothing is cached, so
    // the link is tried again on the next call.
    if (status != GL_TRUE)
    {
        std::string log = infoLog(program, true);
        std::string message = std::string("Couldn't link the program of '") + (description ? description : "") +
                              "': " + (log.empty() ? "no log" : log);
        report(issues, ZelShaderFile::Vertex, ZelShaderIssues::NoLine, message);
        glDeleteProgram(program);
        return failed;
    }
    // evictProgram deletes it together with the entry.
    auto *uniforms = new UniformCache;  // lives as long as the program's entry
    uniforms->program = program;
    ZelGlProgram made{program, uniforms};
    c.programs[key] = program;
    ProgramRecord &record = c.programRecords[program];
    record.key = key;
    record.inputs[0] = vertexShader;
    record.inputs[1] = geometryShader;
    record.inputs[2] = fragmentShader;
    record.program = made;
    record.references = 1;
    // The new program references each given shader, which keeps them out of the idle list until
    // this entry is evicted, not merely released.
    for (GLuint shader : record.inputs)
        if (shader)
            referenceShader(c, shader);
    return made;
}

GLint ZelGlProgram_getUniformLocation(ZelGlProgram program, const char *uniformName)
{
    // Lookups that reach GL run on the current context.
    if (!program.programName || !program.uniformLocations || !uniformName)
        return -1;
    auto *cache = static_cast<UniformCache *>(program.uniformLocations);
    std::lock_guard<std::mutex> lock(cache->mutex);
    auto it = cache->locations.find(uniformName);
    if (it != cache->locations.end())
        return it->second;
    // The location is cached whether found or not, so a -1 for a missing uniform is also answered
    // from the map afterwards.
    GLint location = glGetUniformLocation(program.programName, uniformName);
    cache->locations.emplace(uniformName, location);
    return location;
}

// Shader files and issues.

ZelShaderFile::ZelShaderFile(const char *name, const char *vertexSource, const char *geometrySource,
                             const char *fragmentSource)
    : nameText(name ? name : ""), issueList(new ZelShaderIssues)
{
    // A null or empty source leaves that stage's text empty and reports nothing; include problems
    // of every stage go to the same issue list.
    if (vertexSource && *vertexSource)
        vertexText = ZelGlShader_expandIncludes(vertexSource, Vertex, issueList);
    if (geometrySource && *geometrySource)
        geometryText = ZelGlShader_expandIncludes(geometrySource, Geometry, issueList);
    if (fragmentSource && *fragmentSource)
        fragmentText = ZelGlShader_expandIncludes(fragmentSource, Fragment, issueList);
}

ZelShaderFile::~ZelShaderFile()
{
    // The file owns its issue list.
    delete issueList;
}

const char *ZelShaderFile::name() const
{
    return nameText.c_str();
}

const char *ZelShaderFile::expandedVertexSource() const
{
    return vertexText.c_str();
}

const char *ZelShaderFile::expandedGeometrySource() const
{
    return geometryText.c_str();
}

const char *ZelShaderFile::expandedFragmentSource() const
{
    return fragmentText.c_str();
}

ZelShaderIssues &ZelShaderFile::issues() const
{
    return *issueList;
}

void ZelShaderIssues::addIssue(ZelShaderFile::Stage stage, int line, const char *message)
{
    // A null message is stored as empty text.
    list.push_back(Issue{stage, line, message ? message : ""});
}

std::string ZelShaderIssues::text() const
{
    std::string out;
    for (const Issue &issue : list)
    {
        out += stageName(issue.stage);
        out += " shader";
        if (issue.line != NoLine)
            out += ", line " + std::to_string(issue.line);
        out += ": " + issue.message + "\n";
    }
    return out;
}
